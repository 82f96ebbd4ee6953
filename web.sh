#!/usr/bin/env bash
# Installs what is missing, builds the page and serves it on
# http://127.0.0.1:8000/. PORT=8080 ./web.sh serves it on another port;
# HOST=0.0.0.0 ./web.sh on every address of this machine, so that a phone
# on the same network can open it (HOST= one address of this machine: on
# that one only).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/need.sh "${WEB_PACKAGES[@]}"
# Quiet unless something is wrong, as ./run.sh.
scripts/quietly.sh scripts/build_web.sh
host=${HOST:-127.0.0.1}
port=${PORT:-8000}
site=build-web/web/site

# Something already answers on the port (another ./web.sh, most likely).
answers() { (exec 3<>"/dev/tcp/$1/$port") 2>/dev/null; }
probe=$host
[ "$host" != 0.0.0.0 ] || probe=127.0.0.1
if answers "$probe"; then
  echo "web.sh: port $port is taken on $host: stop what serves there (another ./web.sh?)," \
       "or serve on another port: PORT=$((port + 1)) ./web.sh" >&2
  exit 1
fi

if [ "$host" = 0.0.0.0 ]; then
  for address in $(hostname -I 2>/dev/null); do
    case $address in *:*) continue ;; esac  # IPv4 only: busybox httpd listens there
    echo "velmic: http://$address:$port/  (from another device on the same network)"
  done
  shown=127.0.0.1
else
  shown=$host
fi
echo "velmic: http://$shown:$port/  (variant B: http://$shown:$port/?variant=b; Ctrl+C stops the server)"
echo "velmic: the page in one file, to save and open from the disk: http://$shown:$port/velmic.html ($site/velmic.html)"
status=0
busybox httpd -f -p "$host:$port" -h "$site" -c "$PWD/web/httpd.conf" || status=$?
# Not when it was stopped by a signal: then it has served.
if [ "$status" -ne 0 ] && [ "$status" -lt 128 ]; then
  echo "web.sh: cannot serve on $host:$port (the reason is above): HOST= must be an address of this machine" \
       "(or 0.0.0.0 for all of them), and PORT= a port that is free (PORT=$((port + 1)) ./web.sh)" >&2
fi
exit "$status"
