# OpenCV 4.6.0 (core, imgproc, objdetect and what they need) from Debian's opencv source
# package. Debian's source carries no bundled third-party code: no QR decoder (quirc), no image
# codecs; the program only needs the matrices and the detectors.
fetch_source opencv
tar -xJf "$W"/src/opencv_4.6.0*.orig.tar.xz -C "$W/src"
cmake -G Ninja -S "$W/src/opencv-4.6.0" -B "$W/build/opencv" \
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$SDK/opencv" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=ON -DBUILD_LIST=core,imgproc,objdetect \
  -DBUILD_ZLIB=OFF -DWITH_QUIRC=OFF -DWITH_IPP=OFF -DWITH_ITT=OFF -DWITH_OPENCL=OFF -DWITH_EIGEN=OFF -DWITH_LAPACK=OFF \
  -DWITH_PROTOBUF=OFF -DWITH_ADE=OFF -DWITH_FFMPEG=OFF -DWITH_DSHOW=OFF -DWITH_MSMF=OFF -DWITH_WIN32UI=OFF \
  -DWITH_JPEG=OFF -DWITH_PNG=OFF -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF -DWITH_JASPER=OFF -DWITH_OPENEXR=OFF \
  -DWITH_IMGCODEC_HDR=OFF -DWITH_IMGCODEC_SUNRASTER=OFF -DWITH_IMGCODEC_PXM=OFF -DWITH_IMGCODEC_PFM=OFF \
  -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_opencv_apps=OFF -DBUILD_JAVA=OFF \
  -DBUILD_opencv_python3=OFF -DBUILD_opencv_python2=OFF -DENABLE_PRECOMPILED_HEADERS=OFF -DOPENCV_GENERATE_PKGCONFIG=OFF \
  -DWITH_VTK=OFF -DWITH_GTK=OFF -DWITH_QT=OFF -DWITH_1394=OFF -DWITH_GSTREAMER=OFF -DWITH_OBSENSOR=OFF
cmake --build "$W/build/opencv" --parallel "$(nproc)"
cmake --install "$W/build/opencv"
