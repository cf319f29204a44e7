#!/usr/bin/env bash
# The fetch script's mark is trusted only while the files it names are there with their
# digests: a damaged or missing model is put back, from the cache, by the next run.
set -euo pipefail
script="${1:?usage: fetch_mark.sh FETCH_SCRIPT}"
dest="$(mktemp -d)"
trap 'rm -rf "$dest"' EXIT
bash "$script" "$dest" linux
first="$(sha256sum "$dest/ppocr_keys_v1.txt" "$dest/ch_PP-OCRv4_det_infer.onnx")"
[[ $(wc -l <"$dest/.fetched") -eq 6 ]] || { echo "the mark holds no digests"; exit 1; }

echo damaged >>"$dest/ppocr_keys_v1.txt"
rm "$dest/ch_PP-OCRv4_det_infer.onnx"
bash "$script" "$dest" linux
again="$(sha256sum "$dest/ppocr_keys_v1.txt" "$dest/ch_PP-OCRv4_det_infer.onnx")"
[[ "$first" == "$again" ]] || { echo "a damaged or missing file was not put back"; exit 1; }
echo "mark checked"
