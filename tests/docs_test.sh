#!/bin/bash
# The generated pages of docs/ describe the module that was built.
exec "$(dirname "$0")/../scripts/docs" --check "$1"
