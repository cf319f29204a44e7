# Leptonica 1.82.0 and Tesseract 5.3.0 from Debian's leptonlib and tesseract source packages.
# Leptonica has no image-file libraries: the program hands Tesseract raw pixels. Two traps:
# Leptonica's CMake puts a WEBPMUX_INCLUDE_DIR-NOTFOUND include path on its target unless the
# variable is set, and Tesseract links "Ws2_32" while mingw's library is "ws2_32" (case matters
# on Linux); the host's pkg-config must stay out of both.
fetch_source leptonlib
fetch_source tesseract
tar -xzf "$W"/src/leptonlib_1.82.0*.orig.tar.gz -C "$W/src"
tar -xzf "$W"/src/tesseract_5.3.0*.orig.tar.gz -C "$W/src"
sed -i 's/Ws2_32/ws2_32/g' "$W/src/tesseract-5.3.0/CMakeLists.txt"
cmake -G Ninja -S "$W/src/leptonica-1.82.0" -B "$W/build/lept" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DCMAKE_INSTALL_PREFIX="$SDK/tesseract" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DBUILD_PROG=OFF \
  -DSW_BUILD=OFF -DWEBPMUX_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON
cmake --build "$W/build/lept" --parallel "$(nproc)"
cmake --install "$W/build/lept"
cmake -G Ninja -S "$W/src/tesseract-5.3.0" -B "$W/build/tess" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DCMAKE_INSTALL_PREFIX="$SDK/tesseract" -DCMAKE_PREFIX_PATH="$SDK/tesseract" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=ON -DBUILD_TRAINING_TOOLS=OFF -DBUILD_TESTS=OFF -DGRAPHICS_DISABLED=ON \
  -DDISABLED_LEGACY_ENGINE=OFF -DDISABLE_ARCHIVE=ON -DDISABLE_CURL=ON -DOPENMP_BUILD=OFF -DSW_BUILD=OFF \
  -DENABLE_LTO=OFF -DLeptonica_DIR="$SDK/tesseract/lib/cmake/leptonica" -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON -DPKG_CONFIG_EXECUTABLE=PKG_CONFIG_EXECUTABLE-NOTFOUND
cmake --build "$W/build/tess" --parallel "$(nproc)"
cmake --install "$W/build/tess"
