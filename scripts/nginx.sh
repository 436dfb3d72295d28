# A throw-away nginx on loopback for the demo and the download benchmark (sourced).

# start_nginx ROOT PREFIX: serves ROOT on 127.0.0.1 at a free port, sets NGINX_PORT, and stops
# nginx when the script exits. The configuration and logs live in PREFIX; with NGINX_ACCESS_LOG
# set, requests are logged there ("URI RANGE STATUS BODY_BYTES_SENT", "-" for no Range).
# NGINX_WORKER_CONNECTIONS (default 64) admits more clients at once; NGINX_HTTP_EXTRA and
# NGINX_SERVER_EXTRA are directives added to the http and server blocks.
start_nginx() {
  local root prefix
  root=$(realpath "$1")
  mkdir -p "$2"
  prefix=$(realpath "$2")
  mkdir -p "$prefix/logs" "$prefix/tmp"
  NGINX_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$prefix/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
user root;
error_log $prefix/logs/error.log;
pid $prefix/nginx.pid;
events { worker_connections ${NGINX_WORKER_CONNECTIONS:-64}; }
http {
  log_format bytes '\$uri \$http_range \$status \$body_bytes_sent';
  access_log ${NGINX_ACCESS_LOG:-off}${NGINX_ACCESS_LOG:+ bytes};
  client_body_temp_path $prefix/tmp/body;
  proxy_temp_path $prefix/tmp/proxy;
  fastcgi_temp_path $prefix/tmp/fastcgi;
  uwsgi_temp_path $prefix/tmp/uwsgi;
  scgi_temp_path $prefix/tmp/scgi;
  sendfile on;
  ${NGINX_HTTP_EXTRA:-}
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $root;
    ${NGINX_SERVER_EXTRA:-}
  }
}
CONF
  # -e: without it nginx opens the system's error log before it reads the configuration.
  "$(command -v nginx || echo /usr/sbin/nginx)" -e "$prefix/logs/error.log" -c "$prefix/nginx.conf" -p "$prefix" &
  NGINX_PID=$!
  trap 'kill $NGINX_PID 2>/dev/null; wait $NGINX_PID 2>/dev/null' EXIT
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$NGINX_PORT/" && return 0
    sleep 0.1
  done
  echo "bench: nginx did not start (see $prefix/logs/error.log)" >&2
  return 1
}
