#pragma once
// The change-over from the older tray on Windows.
#include <chrono>
#include <string>
#include <vector>

namespace lumbaro::plataforma {

// Deletes the older tray's logon shortcut from the user's Startup folder; true when there was
// one and it is gone.
bool quitarAccesoBandejaVieja();

// Sets the program's notification icon to show next to the clock through PowerShell; the log
// line that says what happened. PowerShell is ended after `limite` (30 s for the facility).
std::string promoverIconoCon(std::chrono::milliseconds limite);

// "powershell.exe" in the PATH's folders; empty when there is none.
std::wstring buscarPowershell();

// PowerShell's arguments: no profile, no questions, the script.
std::vector<std::string> argumentosPromover();

}  // namespace lumbaro::plataforma
