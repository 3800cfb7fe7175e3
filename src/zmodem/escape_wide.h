// The escape rule 32 and 64 bytes at a time, by the processor's compress
// instruction, where it has one (asked once at run time).
#pragma once

bool TavZmdEscapeWideAvailable();
// As much of TavZmdEscapeInto as whole blocks allow; returns the input
// bytes done, *n the output count (from 0). Writes stay inside 2 x count.
int TavZmdEscapeWide(const unsigned char* in, int count, unsigned char* out, int* n);
// As much of TavZmdUnescapeRun as blocks free of a stop allow; returns the
// input bytes done, *n the output count (from 0). Writes stay inside count.
int TavZmdUnescapeRunWide(const unsigned char* in, int count, unsigned char* out, int* n);
