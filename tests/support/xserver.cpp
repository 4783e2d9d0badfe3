/*
 * Starts an Xvfb server through a shell and drives it with command-line tools. The constructor
 * waits for the display number; run passes it to each command, and screenshot, windowNamed and
 * geometry parse what the tools print or save. Callers check running first, since a failed start
 * leaves the display empty and the reason in failure_. The destructor body ends the server before
 * the member folder with its log is removed.
 */
#include "support/xserver.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/fixtures.h"

namespace fs = std::filesystem;

uint32_t Picture::at(int x, int y) const {
    // The set high byte cannot occur in a real pixel, so a point outside never equals a color.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFF000000u;
    size_t i = (static_cast<size_t>(y) * width + x) * 3;
    // Going through uint8_t keeps a byte such as 0xFF from being sign-extended to 0xFFFFFFFF where
    // char is signed.
    auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(rgb[i + k])); };
    return (b(0) << 16) | (b(1) << 8) | b(2);
}

XServer::XServer(int width, int height) {
    std::string number = dir_.path() + "/display";
    // The shell holds the server until this process closes its end of the pipe, on purpose or
    // by ending however it ends; then it stops the server and waits for it.
    std::string command = "Xvfb -displayfd 3 -screen 0 " + std::to_string(width) + "x" +
                          std::to_string(height) + "x24 -nolisten tcp -noreset </dev/null 3>" +
                          Quote(number) + " >" + Quote(dir_.path() + "/log") +
                          " 2>&1 & server=$!; cat >/dev/null; kill $server; wait $server";
    // The "e" flag closes this end in programs the test starts later. If one inherited it, cat
    // would not see the end of the pipe and the server would live on.
    shell_ = popen(command.c_str(), "we");
    if (!shell_) {
        failure_ = "Xvfb could not be started";
        return;
    }
    // Xvfb writes its display number once it takes connections.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(number);
        std::string line;
        // Reaching the end of the file means the newline is not there yet, so a half-written
        // number, "1" of "12", is not taken.
        if (std::getline(in, line) && !in.eof() && !line.empty()) {
            display_ = ":" + line;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream log(dir_.path() + "/log");
    std::stringstream s;
    s << log.rdbuf();
    failure_ = "Xvfb did not start: " + s.str();
}

XServer::~XServer() {
    if (shell_) pclose(shell_);  // returns once the server has ended
}

std::string XServer::run(const std::string& command, int* status) const {
    // The assignment covers only the first simple command: in "a | b", b does not get this
    // display.
    return RunCommand("DISPLAY=" + display_ + " " + command, status);
}

Picture XServer::screenshot(const std::string& pngPath) const {
    Picture p;
    fs::create_directories(fs::path(pngPath).parent_path());
    int status = 1;
    run("import -window root " + Quote(pngPath), &status);
    if (status != 0) return p;
    std::string size = RunCommand("identify -format '%w %h' " + Quote(pngPath));
    std::istringstream(size) >> p.width >> p.height;
    p.rgb = RunCommand("convert " + Quote(pngPath) + " -depth 8 rgb:-");
    // A 1024 x 768 screen needs 2359296 bytes. On a mismatch the size becomes 0 x 0, so at()
    // treats every point as outside instead of reading past the data.
    if (p.rgb.size() != static_cast<size_t>(p.width) * p.height * 3) p.width = p.height = 0;
    return p;
}

std::string XServer::windowNamed(const std::string& title) const {
    // xdotool takes a regular expression, so the title is anchored and its special characters
    // escaped: "Setup (1)" becomes "^Setup \(1\)$".
    std::string regex = "^";
    for (char c : title) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) regex += '\\';
        regex += c;
    }
    regex += "$";
    std::string ids = run("xdotool search --onlyvisible --name " + Quote(regex) + " 2>/dev/null");
    std::istringstream in(ids);
    std::string first, second;
    in >> first >> second;
    // A second id means the title is ambiguous, and no window is returned rather than a random
    // one.
    return second.empty() ? first : std::string();
}

std::string XServer::geometry(const std::string& windowId) const {
    std::string out = run("xdotool getwindowgeometry " + Quote(windowId) + " 2>/dev/null");
    int x, y, w, h;
    // Finds each label first and scans from there, so other text around them does not matter.
    // "Position: 10,20" and "Geometry: 300x200" give "10,20 300x200".
    size_t p = out.find("Position: "), g = out.find("Geometry: ");
    if (p == std::string::npos || g == std::string::npos) return "";
    if (std::sscanf(out.c_str() + p, "Position: %d,%d", &x, &y) != 2) return "";
    if (std::sscanf(out.c_str() + g, "Geometry: %dx%d", &w, &h) != 2) return "";
    return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
           std::to_string(h);
}
