"""Saves a picture of the main window holding some sample text, for the README.

    python3 tests/e2e/screenshot_readme.py <path-to-kestrune-ocr> <out.png>

Runs the program on a private Xvfb display (nothing of the caller's desktop is touched),
pastes the sample into the main pane and saves the window with its frame as a PNG.
"""

import os
import sys
import time

import e2e_support as e2e

SAMPLE = [
    "KestruneOCR: drag a rectangle, get the text.",
    "截一块屏幕，文字就到了这里，可以直接编辑。",
    "Ctrl+Alt+O 识别文字或二维码，Ctrl+Alt+P 截图。",
]


def main():
    if len(sys.argv) != 3:
        sys.exit(f"usage: {os.path.basename(sys.argv[0])} <path-to-kestrune-ocr> <out.png>")
    exe, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with e2e.Desktop() as desktop:
        desktop.run(["xsetroot", "-solid", "#3b4252"], check=False)
        port = e2e.closed_loopback_port()
        with e2e.Program(desktop, exe, {
                "manifest_url": f"https://127.0.0.1:{port}{e2e.MANIFEST_PATH}"}) as program:
            window = program.wait_main_window()
            program.focus()
            info = desktop.window_info(window)
            # A click in the middle of the window lands in the main pane.
            desktop.xdotool("mousemove", info["x"] + info["width"] // 2,
                            info["y"] + info["height"] // 2, "click", 1)
            # Pasted rather than typed: xdotool types characters missing from the keymap
            # through a borrowed key code, which drops or repeats CJK characters.
            desktop.own_clipboard_text("\n".join(SAMPLE))
            desktop.xdotool("key", "--clearmodifiers", "ctrl+v")
            # Park the pointer outside the window so no tooltip shows, and let the character
            # count catch up (it refreshes every 100 ms).
            desktop.xdotool("mousemove", 5, 5)
            time.sleep(0.5)
            desktop.run(["import", "-frame", "-window", str(window), out])
    print(out)


if __name__ == "__main__":
    main()
