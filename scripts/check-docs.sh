#!/usr/bin/env bash
# The documents' check: scripts/markhaul/docs_check.py (--help tells its rules).
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
PYTHONPATH="$scripts${PYTHONPATH:+:$PYTHONPATH}" exec python3 -m markhaul.docs_check "$@"
