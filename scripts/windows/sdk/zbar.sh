# ZBar 0.23.92 from Debian's zbar source package, as a static library with a small iconv over
# the Win32 code page converters (scripts/windows/sdk/zbar/).
fetch_source zbar
tar -xzf "$W"/src/zbar_0.23.92*.orig.tar.gz -C "$W/src"
cmake -G Ninja -S "$(dirname "${BASH_SOURCE[0]}")/zbar" -B "$W/build/zbar" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DCMAKE_INSTALL_PREFIX="$SDK/zbar" -DCMAKE_BUILD_TYPE=Release -DZBAR_SOURCE_DIR="$W/src/zbar-0.23.92"
cmake --build "$W/build/zbar" --parallel "$(nproc)"
cmake --install "$W/build/zbar"
