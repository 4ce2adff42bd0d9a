// Helpers of the command-line tests: a scratch folder, OBJ files written
// from meshes made in code, running ondle-render, and reading its images.
#ifndef ONDLE_TESTS_E2E_CLI_SUPPORT_H
#define ONDLE_TESTS_E2E_CLI_SUPPORT_H

#include <OpenImageIO/imageio.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostsim/scene/scene.h"

namespace clitest {

namespace fs = std::filesystem;

// Owns a new folder under the system's temporary directory and removes it with its contents at the
// end of the scope, so anything needed later has to be read before that.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X's in place, so it needs a writable string, and path_ is taken
        // only afterwards.
        std::string pattern = (fs::temp_directory_path() / "ondle-cli-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // With an error code remove_all reports a failure instead of throwing, which in a
        // destructor would end the test process.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

inline void writeText(const std::string &path, const std::string &text) {
    // The temporary stream closes at the end of the statement, so the text is flushed before a
    // command is started on the file.
    std::ofstream(path, std::ios::binary) << text;
}

// A file that can't be opened reads as an empty string.
inline std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Faces keep the mesh's vertex order; UVs per corner when the polygon has them.
inline void writeObj(const std::string &path, const hostsim::Mesh &mesh) {
    std::ofstream out(path);
    for (const auto &p : mesh.basePositions)
        out << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
    int uvCount = 0;
    // Faces are held back so that the vt lines come before them. OBJ indices count from 1: vertex
    // 0 with the first UV is written as 1/1.
    std::ostringstream faces;
    for (const auto &poly : mesh.polygons) {
        faces << "f";
        for (size_t i = 0; i < poly.vertices.size(); ++i) {
            faces << " " << poly.vertices[i] + 1;
            if (poly.uvs.size() == poly.vertices.size()) {
                out << "vt " << poly.uvs[i][0] << " " << poly.uvs[i][1] << "\n";
                faces << "/" << ++uvCount;
            }
        }
        faces << "\n";
    }
    out << faces.str();
}

// Single quotes keep the shell from interpreting the text; a quote inside it closes the string,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'.
inline std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct CommandResult {
    int exitCode = -1;
    std::string out, err;
};

// Runs ondle-render with the built module and the arguments.
inline CommandResult runRender(const std::vector<std::string> &args, const TempDir &dir,
                               bool withModule = true) {
    std::string cmd = quote(ONDLE_RENDER_PATH);
    if (withModule)
        cmd += " --module " + quote(ONDLE_MODULE_PATH);
    for (const std::string &a : args)
        cmd += " " + quote(a);
    const std::string out = dir / "stdout.txt", err = dir / "stderr.txt";
    // Each run in a folder overwrites the output files of the last, so the result keeps their
    // text. A command that read its input would meet the end at once and not wait.
    cmd += " >" + quote(out) + " 2>" + quote(err) + " </dev/null";
    const int status = std::system(cmd.c_str());
    CommandResult r;
    // -1 stands for anything but a normal exit and can't be mistaken for an exit code, which lies
    // between 0 and 255.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readText(out);
    r.err = readText(err);
    return r;
}

struct Picture {
    int width = 0, height = 0, channels = 0;
    std::vector<float> pixels;
    // Rows follow one another with interleaved channels: at width 240 with 4 channels, (2, 1)
    // starts at (240 + 2) * 4 = 968. x and y must lie inside the picture.
    const float *at(int x, int y) const {
        return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) +
                        static_cast<size_t>(x)) *
                       static_cast<size_t>(channels)];
    }
};

// Gives an empty picture of width 0 when the file can't be opened, so callers check the size.
// Samples arrive as floats whatever the file holds: 255 in an 8-bit PNG becomes 1.0.
inline Picture readPicture(const std::string &path) {
    Picture p;
    auto in = OIIO::ImageInput::open(path);
    if (!in)
        return p;
    const OIIO::ImageSpec &header = in->spec();
    p.width = header.width;
    p.height = header.height;
    p.channels = header.nchannels;
    p.pixels.resize(static_cast<size_t>(p.width) * p.height * p.channels);
    in->read_image(0, 0, 0, p.channels, OIIO::TypeDesc::FLOAT, p.pixels.data());
    in->close();
    return p;
}

// Angle in degrees between two directions (any lengths).
inline double angleBetween(const hostsim::Vec3 &a, const hostsim::Vec3 &b) {
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb);
    // Rounding can put the cosine of nearly equal directions just above 1, where acos gives NaN.
    c = c > 1 ? 1 : (c < -1 ? -1 : c);
    return std::acos(c) * 180.0 / 3.14159265358979323846;
}

// Maps 0..1 to -1..1: (0.5, 0.5, 1) becomes (0, 0, 1). The result is not normalised; angleBetween
// divides by the lengths.
inline hostsim::Vec3 decodeColour(const float *rgb) {
    return {2.0 * rgb[0] - 1.0, 2.0 * rgb[1] - 1.0, 2.0 * rgb[2] - 1.0};
}

} // namespace clitest

#endif
