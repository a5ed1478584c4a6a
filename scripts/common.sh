# Shared by scripts/test and scripts/demo: installing what the project needs
# and building it. Source it; it changes nothing by itself.

# Every Debian package the project builds, tests or benchmarks with.
SENDWELL_PACKAGES=(
  build-essential cmake pkg-config git python3
  libgtest-dev
  duktape-dev
  libcurl4-openssl-dev curl
  libzip-dev zlib1g-dev zip unzip p7zip-full
  libcpp-httplib-dev libssl-dev openssl
  libsqlite3-dev
  clang clang-format libclang-rt-14-dev valgrind
  libwxgtk3.2-dev libgtk-3-dev fonts-liberation2
  xvfb xauth xdotool x11-utils jwm
  nlohmann-json3-dev chromium firefox-esr
  dpkg-dev file lintian
)

# Installs the packages that are missing; runs apt-get update first only
# when something is missing.
install_packages() {
  local missing=()
  local p
  for p in "${SENDWELL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# build_tree DIR [extra cmake arguments...]: everything, tests and benchmarks
# included.
build_tree() {
  local dir="$1"
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

# build_main_job DIR: only what the demo runs (the host, the module and the
# service).
build_main_job() {
  local dir="$1"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target sendwell-host SendwellNewGUI sendwell-server
}
