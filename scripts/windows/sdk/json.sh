# nlohmann/json is header-only: the host's Debian package serves the cross build as it is,
# copied so that no host include folder reaches the Windows compiler.
mkdir -p "$SDK/json/include" "$SDK/json/share/cmake"
cp -r /usr/include/nlohmann "$SDK/json/include/"
cp -r /usr/share/cmake/nlohmann_json "$SDK/json/share/cmake/"
