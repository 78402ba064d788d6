// The fake encoder's few steps that differ between the platforms: sleeping,
// raw writes to its standard streams, its files, its standard input, its
// process id, a grandchild that holds its pipes, a crash and a hang.
#pragma once

#include <cstddef>
#include <string>

namespace fake {

#ifdef _WIN32
std::wstring Wide(const std::string& text);
std::string Utf8(const wchar_t* text);
#endif
void SleepMs(int ms);
// Writes all of `data` to the standard stream `fd` (1 or 2), as it is.
void RawWrite(int fd, const char* data, std::size_t size);
// Writes the whole file (`fresh`: only where nothing stands yet, `existed`
// then says whether something did); false when it could not.
bool WriteWholeFile(const std::string& path, const std::string& data, bool fresh, bool& existed);
// The input file's text; false, with the encoder's words for it, when it
// cannot be read.
bool ReadInput(const std::string& path, std::string& text, std::string& reason);
bool PathExists(const std::string& path);
long long FileSize(const std::string& path);
// One character of a line on standard input; false at its end.
bool ReadAnswer(char& answer);
// The state of standard input: "stdin:open-empty", "stdin:eof",
// "stdin:data" or "stdin:closed".
std::string StdinState();
unsigned long ProcessId();
// A grandchild that keeps the output pipes open for `ms` milliseconds after
// this process has ended.
void StartHolder(const std::string& ms);
// Ends by a segmentation fault (an access violation), offering no debugger.
[[noreturn]] void Crash();
[[noreturn]] void Hang();

}  // namespace fake
