#!/bin/sh
# Fake worker of a computer without registration.
exit 3
