#pragma once
// Extracts every entry of the archive below `destDir`. Memory the host would not give (a
// std::bad_alloc from the run's own allocations) ends the run where it stood, reported, and
// does not leave it.
void ExtractAll();
