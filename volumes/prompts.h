// The prompts for the next disk, the next part's location and an entry's password.
#pragma once
#include "platform/w16types.h"

bool PromptForDisk(uint16_t number, uint16_t drive);          // drive 0 = A
bool PromptForPartLocation(char* location, uint16_t number);  // location: 300 bytes
bool PromptForPassword(const char* entryName, char* result);  // result: 300 bytes
