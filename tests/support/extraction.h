// What an extraction run reports to its main window, and the comparison of the tree it
// extracted with the one unzip extracts from the same zip.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "support/scripted_user.h"
#include "support/tempdir.h"

// One report sent to the main window.
struct Report {
    UINT message;
    LONG value;
    std::string text;    // status text; empty when lParam was 0
    uint16_t volume;     // the volume open when the report came, and
    int64_t archivePos;  // the position and size of the archive then
    int64_t archiveSize;
};

// Creates a top-level window that records every WM_EXTRACT_STATUS and WM_EXTRACT_FINISHED
// into *reports (which must outlive it); onReport, when given, sees each report as it comes
// (as the main window's handler would, inside the run).
HWND CreateRecorderWindow(std::vector<Report>* reports,
                          std::function<void(const Report&)> onReport = nullptr);

// The run as the program runs it, in-process: a zip made in `content`, wrapped by the builder
// around the real stub in `work`, loaded as the running program with a window that records
// the reports, extracting into `out` (a folder of `dest`).
class ExtractionTest : public HeadlessTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Makes a zip with a shell command run in `content`; "{}" stands for the zip.
    std::string Zip(std::string command, const std::string& name = "test.zip");
    // Wraps the zip (the builder's options go before it), loads the self-extractor and points
    // `destDir` at `out`.
    void Load(const std::string& zip, const std::string& options = "");
    // The run's last report is WM_EXTRACT_FINISHED with this value.
    bool FinishedWith(LONG value) const;

    TempDir work, content, dest;
    std::string out;
    std::vector<Report> reports;
    std::function<void(const Report&)> onReport;  // sees each report inside the run
};

// The status texts of the reports in order (progress-only reports left out).
std::vector<std::string> StatusTexts(const std::vector<Report>& reports);

// True when the tool is on PATH.
bool HaveTool(const std::string& tool);

// Same files and folders, same bytes, modification times within the 2-second MS-DOS step,
// and, where the archive carries MS-DOS attributes, the same read-only state. Names listed
// in except are left out of the comparison on both sides.
void ExpectSameTree(const std::string& ours, const std::string& theirs, bool dosAttributes,
                    const std::vector<std::string>& except = {});

// As unzip keeps a tree made on Unix: the same names, kinds (files, folders, symbolic links),
// bytes, link targets, permission bits, and modification times of files and folders within the
// 2-second MS-DOS step unless told otherwise (links' own times are not compared).
void ExpectSameUnixTree(const std::string& ours, const std::string& theirs, bool times = true);
