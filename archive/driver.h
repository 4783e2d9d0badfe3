#pragma once
// Extracts every entry of the archive below `destDir`.
void ExtractAll();
