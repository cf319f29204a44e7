// The peer engine (PP-OCRv4 through @gutenye/ocr-node and onnxruntime) on the same crops as
// the program's engine, for run.sh. Prints one JSON line with the load time and the threads
// it could pin, then one per crop: {"file","text","ms"}. The lines are put in reading order
// (top to bottom, then left to right) because the package returns them in detection order.
//
// usage: node peer_ocr.mjs PEER_DIR MANIFEST [default]
//   default: leave onnxruntime and libvips to their own thread counts, as the package ships

import fs from 'node:fs'
import path from 'node:path'
import { pathToFileURL } from 'node:url'

const [peerDir, manifestPath, mode] = process.argv.slice(2)
const ownThreads = mode === 'default'
const load = (rel) => import(pathToFileURL(path.join(peerDir, 'node_modules', rel)).href)

// Pinned to one thread each side unless told otherwise: onnxruntime's intra- and inter-op
// pools, and libvips (the package resizes with sharp).
const threads = ownThreads
  ? {}
  : { intraOpNumThreads: 1, interOpNumThreads: 1, executionMode: 'sequential' }
let sharpPinned = false
if (!ownThreads) try {
  const sharp = (await load('sharp/lib/index.js')).default
  sharp.concurrency(1)
  sharpPinned = sharp.concurrency() === 1
} catch (e) {
  process.stderr.write(`sharp concurrency not set: ${e.message}\n`)
}

const t0 = performance.now()
const Ocr = (await load('@gutenye/ocr-node/build/index.js')).default
const ocr = await Ocr.create({ onnxOptions: threads })
const loadMs = performance.now() - t0
const entries = JSON.parse(fs.readFileSync(manifestPath, 'utf8'))
const base = path.dirname(path.resolve(manifestPath))

const ordered = (lines) => {
  const top = (l) => (l.box ? Math.min(...l.box.map((p) => p[1])) : 0)
  const left = (l) => (l.box ? Math.min(...l.box.map((p) => p[0])) : 0)
  const height = (l) => (l.box ? Math.max(...l.box.map((p) => p[1])) - top(l) : 1)
  // Lines whose tops lie within half a line of each other share a row.
  return [...lines].sort((a, b) => {
    const dy = top(a) - top(b)
    if (Math.abs(dy) > Math.min(height(a), height(b)) / 2) return dy
    return left(a) - left(b)
  })
}

let first = true
for (const { file } of entries) {
  const t = performance.now()
  let text = ''
  let error
  try {
    const lines = await ocr.detect(path.join(base, file), { onnxOptions: threads })
    text = ordered(lines).map((l) => l.text).join('\n')
  } catch (e) {
    error = String(e && e.message ? e.message : e)
  }
  const ms = performance.now() - t
  if (first) {
    process.stdout.write(JSON.stringify({ load: true, load_ms: loadMs, first_ms: ms,
      threads: ownThreads ? 'default'
        : { onnx_intra: 1, onnx_inter: 1, sharp: sharpPinned ? 1 : 'default' },
      rss_loaded_kib: Math.round(process.memoryUsage().rss / 1024) }) + '\n')
    first = false
  }
  process.stdout.write(JSON.stringify(error ? { file, text, ms, error } : { file, text, ms }) + '\n')
}
