#!/bin/sh
# Fake worker that crashes at once.
ulimit -c 0
kill -SEGV $$
