// video_helper — where `tuscabi-capture video` goes: the program that holds the encoder.
//
//     return capture::runVideoHelper(argv);   // returns only when the helper cannot be run
//
// FFmpeg's libraries take about a tenth of a second and a few hundred shared mappings to load, so
// tuscabi-capture leaves them to tuscabi-capture-video and replaces itself with that program, same
// arguments, same process, for `video` alone. The helper is looked for beside the running program (the
// build folder) and then where an installation puts it (../libexec/tuscabi/ from the program's folder).
// Linux reads the running program's path from /proc; elsewhere argv[0] must hold a folder.
#pragma once

namespace capture {

inline constexpr const char* videoHelperName = "tuscabi-capture-video";

// Runs the helper in place of this process. Returns the exit status (1) only when there is none to
// run, after saying so on stderr.
int runVideoHelper(char** argv);

}  // namespace capture
