// fake_encoder: a stand-in for the FFmpeg-style encoder, for tests.
//
// Command line, as the converter builds it:
//   fake_encoder -i INPUT [-f ffmetadata -]                 probe: report on INPUT, and
//                                                           with -f ffmetadata its tags'
//                                                           metadata text on standard
//                                                           output, end
//   fake_encoder [-loglevel L] [-stats] -i INPUT [-acodec C] [-ab B] [-ar R] [-ac N]
//                [-map S]... [-c:v C] [-metadata:s:v:0 K=V]
//                [-id3v2_version V] [-metadata K=V]... [-map_metadata M] [-f F] [-y]
//                OUTPUT                                     convert INPUT into OUTPUT
//
// With a log level below "info" it prints no banner, no report of its input
// (the "duration" directive) and no closing summary: its running reports,
// warnings and errors alone. With -y an OUTPUT that exists is replaced
// without asking ("askoverwrite").
//
// When the environment names a folder in FAKE_ENCODER_LOG, every run writes its
// arguments there into a new file "<n>.args", each argument followed by a NUL
// byte, so tests can check the exact argument vector.
//
// What it does is read from INPUT, a text file whose first line is
// "#fake-encoder". Any other input is refused the way the real encoder refuses
// a file it cannot read: a missing file gives "INPUT: No such file or
// directory", an unreadable one "INPUT: Permission denied", anything else
// "INPUT: Invalid data found when processing input"; each ends with exit
// status 1 and no "Duration: " line.
//
// The other lines are directives, run in order. A directive prefixed with
// "probe: " runs only in a probe, one prefixed with "convert: " only in a
// conversion, one prefixed with "copy: " only in a conversion that copies
// the sound ("-acodec copy"). Blank lines and lines starting with "#" are
// skipped.
//
//   banner N            write N bytes of banner text to standard error
//   duration D          write the input header with "  Duration: D, start: ..."
//                       and its sound stream's line (see "sound")
//   tag NAME=VALUE      one more tag of the input, written (escaped) in the
//                       metadata text of a probe that runs to its end, after
//                       "encoder=fake" when a "duration" directive ran
//                       (TEXT escapes as below)
//   metadatanow         write the metadata text at once (not at the end), as
//                       the encoder does before it reads on
//   sound TEXT          the sound stream's line says "Audio: TEXT" (at first:
//                       "aac (LC), 44100 Hz, stereo, fltp, 128 kb/s")
//   stderr TEXT         write TEXT to standard error
//   stdout TEXT         write TEXT to standard output
//                       (TEXT escapes: \n \r \t \0 \\ \xHH)
//   chunk N             from now on split each write into writes of N bytes
//   gap MS              sleep MS milliseconds between two writes
//   progress FORM FROM STEP COUNT
//                       write COUNT progress lines whose "time=" figures are
//                       FROM, FROM+STEP, ... seconds; FORM is "hms"
//                       (time=00:02:08.83), "sec" (time=128.83) or "na" (time=N/A)
//   sleep MS            sleep MS milliseconds
//   output full|mp3|empty|none|N
//                       conversion: write the output file now (some bytes
//                       that are no MP3, MP3 frames holding as much sound as
//                       "reach" says so far, zero bytes, not at all, or N
//                       bytes). A
//                       conversion that runs no "output" directive writes a
//                       full file at its end.
//   reach T             conversion: the time its last report gives (how much
//                       sound the output holds: T as "duration" takes it);
//                       without it, the duration given, else "N/A"
//   replaceoutput N     conversion: once it has ended its output (after its
//                       final report), replace the output file by N other
//                       bytes, as another program might
//   askoverwrite        conversion: when OUTPUT exists, ask on standard error
//                       whether to overwrite it and wait for a line on
//                       standard input ("y" goes on, anything else ends with
//                       exit status 1)
//   stdin               write the state of standard input to standard output:
//                       "stdin:open-empty", "stdin:eof", "stdin:data" or "stdin:closed"
//   pidfile PATH        write this process's id to PATH
//   holder MS           start a grandchild that keeps the output pipes open
//                       for MS milliseconds after this process has ended
//   exit N              end now with exit status N (a conversion that ends
//                       so never prints the closing summary that one run to
//                       its end prints: "exit 0" is an encoder ended from
//                       outside with status 0)
//   crash               end now by a segmentation fault
//   hang                never end
//
// At the end of the directives the run ends with exit status 0; a
// conversion then prints, as the encoder does once it has written its
// whole output, a last report line with the output file's size and the
// time it reached (see "reach") and its closing summary.
//
// On Windows, `fake_encoder --crash-unhandled` raises an access violation
// that nothing handles (the test suite's own check that no crash debugger
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fake_encoder_system.h"
#include "tests/fake_encoder_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace fake;

int Run(const std::vector<std::string>& argv) {
    const int argc = static_cast<int>(argv.size());
    LogArguments(argv);
    std::string input;
    std::string output;
    bool copy = false;
    bool overwrite = false;  // -y: an output that exists is replaced without asking
    bool quiet = false;      // -loglevel below "info"
    bool metadataText = false;  // -f ffmetadata: the output is the input's tags
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-i" && i + 1 < argc) {
            input = argv[++i];
        } else if (a == "-acodec" && i + 1 < argc) {
            copy = argv[++i] == "copy";
        } else if (a == "-y") {
            overwrite = true;
        } else if (a == "-stats") {
        } else if (a == "-loglevel" && i + 1 < argc) {
            // Below "info" the encoder prints no banner, no report of its
            // inputs and outputs, and no closing summary.
            const std::string level = argv[++i];
            quiet = level != "info" && level != "verbose" && level != "debug" && level != "trace";
        } else if (a == "-f" && i + 1 < argc) {
            metadataText = argv[++i] == "ffmetadata";
        } else if ((a == "-acodec" || a == "-ab" || a == "-ar" || a == "-ac" || a == "-id3v2_version" ||
                    a == "-metadata" || a == "-map_metadata" || a == "-map" || a == "-c:v" ||
                    a == "-metadata:s:v:0") &&
                   i + 1 < argc) {
            ++i;
        } else if (a == "-" && metadataText) {
            // standard output
        } else if (!a.empty() && a[0] == '-') {
            Emit(2, "Unrecognized option '" + a + "'.\n");
            return 1;
        } else {
            output = a;
        }
    }
    const bool convert = !output.empty() && !metadataText;
    if (input.empty()) {
        Emit(2, Banner(300) + "At least one input file must be given\n");
        return 1;
    }

    std::string script, reason;
    if (!ReadInput(input, script, reason)) {
        Emit(2, Banner(1900) + input + ": " + reason + "\n");
        return 1;
    }
    if (script.rfind("#fake-encoder", 0) != 0) {
        Emit(2, Banner(1900) + input + ": Invalid data found when processing input\n");
        return 1;
    }

    bool outputDone = false;
    long replaceWith = -1;  // replaceoutput: bytes that replace the output at the end
    std::string reached;    // reach: the time of the last report
    std::string sound = "aac (LC), 44100 Hz, stereo, fltp, 128 kb/s";
    std::vector<std::string> tags;  // the metadata text's lines
    bool metadataWritten = false;
    std::size_t pos = 0;
    while (pos < script.size()) {
        std::size_t nl = script.find('\n', pos);
        if (nl == std::string::npos) nl = script.size();
        std::string line = script.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("probe: ", 0) == 0) {
            if (convert) continue;
            line = line.substr(7);
        } else if (line.rfind("convert: ", 0) == 0) {
            if (!convert) continue;
            line = line.substr(9);
        } else if (line.rfind("copy: ", 0) == 0) {
            if (!convert || !copy) continue;
            line = line.substr(6);
        }
        if (line.empty() || line[0] == '#') continue;
        const std::size_t sp = line.find(' ');
        const std::string cmd = line.substr(0, sp);
        const std::string arg = sp == std::string::npos ? std::string() : line.substr(sp + 1);

        if (cmd == "banner") {
            if (!quiet) Emit(2, Banner(std::strtoul(arg.c_str(), nullptr, 10)));
        } else if (cmd == "tag") {
            tags.push_back(MetadataLine(Unescape(arg)));
        } else if (cmd == "metadatanow") {
            if (metadataText && !convert) {
                EmitMetadataText(tags);
                metadataWritten = true;
            }
        } else if (cmd == "sound") {
            sound = arg;
        } else if (cmd == "reach") {
            reached = arg;
        } else if (cmd == "duration") {
            if (reached.empty()) reached = arg;
            tags.insert(tags.begin(), "encoder=fake");
            if (!quiet) Emit(2, "Input #0, flv, from '" + input +
                        "':\n  Metadata:\n    encoder         : fake\n"
                        "  Duration: " +
                        arg +
                        ", start: 0.000000, bitrate: 128 kb/s\n"
                        "  Stream #0:0: Audio: " + sound + "\n");
        } else if (cmd == "stderr") {
            Emit(2, Unescape(arg));
        } else if (cmd == "stdout") {
            Emit(1, Unescape(arg));
        } else if (cmd == "chunk") {
            g_chunk = std::strtoul(arg.c_str(), nullptr, 10);
        } else if (cmd == "gap") {
            g_gapMs = std::atoi(arg.c_str());
        } else if (cmd == "progress") {
            char form[16] = {};
            double from = 0, step = 0;
            int count = 0;
            std::sscanf(arg.c_str(), "%15s %lf %lf %d", form, &from, &step, &count);
            for (int i = 0; i < count; ++i) {
                Emit(2, "size=     256kB time=" + TimeFigure(form, from + i * step) +
                            " bitrate= 128.0kbits/s speed=20.1x    \r");
            }
        } else if (cmd == "sleep") {
            SleepMs(std::atoi(arg.c_str()));
        } else if (cmd == "output") {
            if (convert) WriteOutput(output, arg, Seconds(reached));
            outputDone = true;
        } else if (cmd == "replaceoutput") {
            replaceWith = std::atol(arg.c_str());
        } else if (cmd == "askoverwrite") {
            if (convert && !overwrite && PathExists(output)) {
                Emit(2, "File '" + output + "' already exists. Overwrite? [y/N] ");
                char answer = 0;
                if (!ReadAnswer(answer) || answer != 'y') {
                    Emit(2, "Not overwriting - exiting\n");
                    return 1;
                }
            }
        } else if (cmd == "stdin") {
            Emit(1, StdinState() + "\n");
        } else if (cmd == "pidfile") {
            bool existed = false;
            WriteWholeFile(arg, std::to_string(ProcessId()) + "\n", false, existed);
        } else if (cmd == "holder") {
            StartHolder(arg);
        } else if (cmd == "exit") {
            return std::atoi(arg.c_str());
        } else if (cmd == "crash") {
            Crash();
        } else if (cmd == "hang") {
            Hang();
        } else {
            Emit(2, "fake_encoder: unknown directive '" + cmd + "'\n");
            return 2;
        }
    }
    if (metadataText && !convert && !metadataWritten) EmitMetadataText(tags);
    if (convert && !outputDone) WriteOutput(output, "full", 0);
    // A conversion that runs to its end closes with a last report of the
    // size written and its summary, as the encoder does once it has written
    // its whole output.
    if (convert) {
        // A moment first, so that the reader has taken what came before and
        // the report's time arrives in a read of its own, never cut.
        SleepMs(20);
        char report[160];
        std::snprintf(report, sizeof report, "size=%8.0fkB time=%s bitrate=N/A speed=N/A    \n",
                      static_cast<double>(FileSize(output)) / 1024.0,
                      reached.empty() ? "N/A" : reached.substr(0, 32).c_str());
        Emit(2, report);
        if (!quiet) {
            Emit(2,
                 "video:0kB audio:48kB subtitle:0kB other streams:0kB global headers:0kB "
                 "muxing overhead: 1.772735%\n");
        }
        if (replaceWith >= 0) {
            bool existed = false;
            WriteWholeFile(output, std::string(static_cast<std::size_t>(replaceWith), 'r'), false,
                           existed);
        }
    }
    return 0;
}

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    // Written as they are, with no line-end translation.
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(Utf8(argv[i]));
    if (argc == 3 && args[1] == "--hold") {
        SleepMs(std::atoi(args[2].c_str()));
        return 0;
    }
    if (argc == 2 && args[1] == "--crash-unhandled") {
        // A crash nobody handles: what follows (a debugger, where one is
        // set up) is the system's to decide.
        ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        return 0;
    }
    return Run(args);
}
#else
int main(int argc, char** argv) {
    return Run(std::vector<std::string>(argv, argv + argc));
}
#endif
