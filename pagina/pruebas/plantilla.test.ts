import { describe, expect, it } from 'vitest';
import { direccionDeDatosSinEscapar, escapar, html } from '../src/plantilla';

describe('escapar', () => {
  it('turns the five characters into references, semicolons included', () => {
    expect(escapar(`<b>"Tom" & 'Jerry'</b>`)).toBe('&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;');
    expect(escapar('&amp;')).toBe('&amp;amp;');
    expect(escapar('sin nada')).toBe('sin nada');
  });
});

describe('html', () => {
  it('escapes values in text and in attributes, and nests templates without escaping twice', () => {
    const nombre = `"><img src=x onerror=alert(1)> & 'x'`;
    const interior = html`<i>${nombre}</i>`;
    const m = html`<p title="${nombre}">${interior}${[html`<b>${1}</b>`, '<u>']}</p>`;
    expect(m.marcado).toBe(
      '<p title="&quot;&gt;&lt;img src=x onerror=alert(1)&gt; &amp; &#39;x&#39;">' +
        '<i>&quot;&gt;&lt;img src=x onerror=alert(1)&gt; &amp; &#39;x&#39;</i><b>1</b>&lt;u&gt;</p>',
    );
  });
  it('inserts nothing for absent values and booleans', () => {
    expect(html`[${null}${undefined}${false}${true}${0}]`.marcado).toBe('[0]');
  });
  it('inserts the data address raw only when asked by name', () => {
    const dir = 'data:image/jpeg;base64,/9j/4A==';
    expect(html`<img src="${direccionDeDatosSinEscapar(dir)!}">`.marcado).toBe(`<img src="${dir}">`);
    // Not asked: escaped like any text, data address or not.
    const maliciosa = `data:image/jpeg;base64,QUFB" onerror='x()'>&<`;
    expect(html`<img src="${maliciosa}">`.marcado).toBe(
      '<img src="data:image/jpeg;base64,QUFB&quot; onerror=&#39;x()&#39;&gt;&amp;&lt;">',
    );
  });
  it.each([
    ['a JPEG data address', 'data:image/jpeg;base64,/9j/4AAQSkZJRg+/x==', true],
    ['no padding', 'data:image/jpeg;base64,QUFB', true],
    ['empty picture', 'data:image/jpeg;base64,', false],
    ['a quote that would close the attribute', 'data:image/jpeg;base64,QUFB" onerror="alert(1)', false],
    ['markup after the data', 'data:image/jpeg;base64,QUFB><script>', false],
    ['padding in the middle', 'data:image/jpeg;base64,QU=FB', false],
    ['another picture type', 'data:image/svg+xml;base64,PHN2Zz4=', false],
    ['an address of the web', 'https://ejemplo.com/a.jpg', false],
    ['a script address', 'javascript:alert(1)', false],
    ['upper-case scheme', 'DATA:image/jpeg;base64,QUFB', false],
    ['a line feed at the end', 'data:image/jpeg;base64,QUFB\n', false],
  ])('takes %s raw only when it is one', (_, dir, aceptada) =>
    expect(direccionDeDatosSinEscapar(dir)?.marcado ?? null).toBe(aceptada ? dir : null),
  );
});

