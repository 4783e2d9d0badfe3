// Multi-volume sets: the forward scan, the read that runs on into the next volume, and the
// discovery of the next volume file.
#pragma once
#include "platform/w16types.h"

void SeekNextLocalHeader();
int16_t ReadWithVolumeSwitch(void* buffer, uint16_t count);  // count read (> 0) or -1
void OpenNextVolume();
bool FindVolumeFile(const char* baseName, uint16_t wanted, char* result);
const char* FileNamePart(const char* path);
void CutToFolder(char* path);
