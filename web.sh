#!/usr/bin/env bash
# Installs what is missing, builds the page and serves it on
# http://127.0.0.1:8000/ (another port: PORT=8080 ./web.sh).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/need.sh "${WEB_PACKAGES[@]}"
scripts/build_web.sh
port=${PORT:-8000}
site=build-web/web/site
echo "velmic: http://127.0.0.1:$port/  (variant B: http://127.0.0.1:$port/?variant=b; Ctrl+C stops the server)"
exec busybox httpd -f -p "127.0.0.1:$port" -h "$site" -c "$PWD/web/httpd.conf"
