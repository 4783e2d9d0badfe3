// The wizard's four pages: their controls, their painting, and the two helpers they share.
#pragma once
#include "platform/w16types.h"

// Dialog units to pixels by the system's dialog base units (16-bit arithmetic, truncating).
int16_t DluX(int16_t x);
int16_t DluY(int16_t y);

void CreateWelcomePage();
void CreateDestinationPage();
void CreateProgressPage();
void CreateCompletionPage();
void DestroyWelcomePage();
void DestroyDestinationPage();
void DestroyProgressPage();

void PaintWelcomePage(HDC dc);
void PaintDestinationPage(HDC dc);
void PaintProgressPage(HDC dc);
void PaintCompletionPage(HDC dc);
void PaintProgressBar();

// The completion page's first line (at least 400 bytes): the success line, or how many files
// could not be extracted, naming them when they are few and fit the page.
void CompletionLine(HDC dc, char* line, int size);

void FormatThousands(int64_t value, char* text);  // text: at least 27 characters
