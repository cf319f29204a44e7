# Qt 6.4.2 qtbase from Debian's qt6-base source package. Sourced by build-sdk.sh, which sets
# W (work folder), SDK (install root) and TOOLCHAIN, and provides fetch_source.
# With OpenGL off, dynamicgl must be off too, or the Windows platform plugin does not compile.
fetch_source qt6-base
tar -xJf "$W"/src/qt6-base_6.4.2*.orig.tar.xz -C "$W/src"
cmake -G Ninja -S "$W/src/qtbase-everywhere-src-6.4.2" -B "$W/build/qt" \
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$SDK/qt" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF \
  -DFEATURE_dynamicgl=OFF -DFEATURE_tabletevent=OFF -DFEATURE_openssl=OFF -DFEATURE_schannel=ON -DFEATURE_xml=OFF
cmake --build "$W/build/qt" --parallel "$(nproc)"
cmake --install "$W/build/qt"
