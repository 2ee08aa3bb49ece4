// FLAG.COM in Bochs, which holds real mode to its 64 KB segment limits: booted
// from a floppy with the tests' own small DOS (bochs_stub.s), stopped by its
// debugger at every key test to read video memory and the DAC exactly, with
// no tear, and at the end to read the outcome.
#include <stdint.h>
#include <string.h>

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"
#include "support/x_server.h"

namespace {

const size_t sector = 512;
const size_t floppy_size = 1474560;
// Where bochs_stub.s looks for its pieces.
const size_t program_sector = 8, flag_file_sector = 16, size_table = 0x1F8;
const size_t largest_program = (flag_file_sector - program_sector) * sector;
const size_t record_address = 0x600, error_text_address = 0x700, dac_address = 0x800;
const size_t video_memory_address = 0xA0000, frame_size = 64000;

const int frames_shown = 13;
const int key_tests = frames_shown + 1;
// The key tests, the end of the run, and one more to show that it stays ended.
const int stops = key_tests + 2;

// How the run has ended so far, as bochs_stub.s records it (there, too, the
// numbers for a fault, a DOS call it does not serve and a failed disk read).
const uint8_t running = 0, exit_call = 1;
const size_t record_size = 0x200;

struct stop {
    uint16_t key_tests = 0;
    uint8_t ending = 0, exit_status = 0, cause = 0, video_mode = 0;
    bool keystroke_left = false;
    std::string error_text;
    std::string video_memory, dac;
    uint64_t instructions = 0;
};

std::string floppy_image(bool with_flag_file)
{
    std::string image = read_file(BOCHS_STUB);
    std::string program = read_file(FLAG_COM);
    std::string flag_file = with_flag_file ? read_file(FLAG_ASSET) : "";
    if (image.size() > program_sector * sector || program.size() > largest_program)
        throw std::runtime_error("the stub or FLAG.COM outgrew its place on the floppy");
    image.resize(program_sector * sector);
    uint16_t program_size = (uint16_t)program.size();
    uint32_t flag_file_size = (uint32_t)flag_file.size();
    memcpy(&image[size_table], &program_size, sizeof program_size);
    memcpy(&image[size_table + 2], &flag_file_size, sizeof flag_file_size);
    image += program;
    image.resize(flag_file_sector * sector);
    image += flag_file;
    image.resize(floppy_size);
    return image;
}

std::string hex(size_t value)
{
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

// Boots the floppy in Bochs on a private X server and returns what each stop
// showed.
std::vector<stop> run_in_bochs(bool with_flag_file)
{
    x_server x(1024, 768);
    temporary_folder folder;
    write_file(folder.file("flag.img"), floppy_image(with_flag_file));
    write_file(folder.file("bochsrc"),
               "megs: 16\n"
               "romimage: file=/usr/share/bochs/BIOS-bochs-latest\n"
               "vgaromimage: file=/usr/share/bochs/VGABIOS-lgpl-latest\n"
               "floppya: 1_44=" + folder.file("flag.img") + ", status=inserted\n"
               "boot: floppy\n"
               "display_library: x\n"
               "magic_break: enabled=1\n"
               "log: " + folder.file("bochs.log") + "\n"
               "panic: action=fatal\nerror: action=report\ninfo: action=ignore\ndebug: action=ignore\n");
    std::string commands;
    for (int n = 0; n < stops; n++) {
        std::string name = folder.file("stop-" + std::to_string(n));
        commands += "c\nptime\n";
        commands += "writemem \"" + name + ".record\" " + hex(record_address) + " " + std::to_string(record_size) + "\n";
        commands += "writemem \"" + name + ".vga\" " + hex(video_memory_address) + " " + std::to_string(frame_size) + "\n";
        commands += "writemem \"" + name + ".dac\" " + hex(dac_address) + " 768\n";
    }
    commands += "quit\n";
    write_file(folder.file("commands"), commands);

    background_process bochs({"bochs", "-q", "-f", folder.file("bochsrc"), "-rc", folder.file("commands")},
                             {x.display_variable()}, folder.path());
    if (!bochs.wait_for_exit(120000)) {
        ADD_FAILURE() << "Bochs still running after two minutes";
        return {};
    }

    std::vector<uint64_t> times;
    std::istringstream output(bochs.result().out);
    for (std::string line; std::getline(output, line);)
        if (line.rfind("ptime: ", 0) == 0)
            times.push_back(std::stoull(line.substr(7)));

    std::vector<stop> seen;
    for (int n = 0; n < stops && n < (int)times.size(); n++) {
        std::string name = folder.file("stop-" + std::to_string(n));
        std::string record = read_file(name + ".record");
        if (record.size() != record_size)
            break;
        stop s;
        memcpy(&s.key_tests, &record[0], 2);
        s.ending = (uint8_t)record[2];
        s.exit_status = (uint8_t)record[3];
        s.cause = (uint8_t)record[4];
        s.video_mode = (uint8_t)record[5];
        s.keystroke_left = record[6] != 0;
        uint16_t error_length;
        memcpy(&error_length, &record[8], 2);
        s.error_text = record.substr(error_text_address - record_address, error_length);
        s.video_memory = read_file(name + ".vga");
        s.dac = read_file(name + ".dac");
        s.instructions = times[n];
        seen.push_back(s);
    }
    EXPECT_EQ(seen.size(), (size_t)stops) << bochs.result().out.substr(0, 2000);
    return seen;
}

class BochsTest : public ::testing::TestWithParam<bool> {};

TEST_P(BochsTest, ShowsFramesOneToThirteenExactlyAndEndsWithStatusZero)
{
    std::vector<stop> seen = run_in_bochs(GetParam());
    ASSERT_EQ(seen.size(), (size_t)stops);

    std::string palette;
    for (int index = 0; index < 256; index++) {
        rest_colour entry = reference_dac((uint8_t)index);
        palette += {(char)entry.red, (char)entry.green, (char)entry.blue};
    }
    for (int n = 0; n < key_tests; n++) {
        SCOPED_TRACE("key test " + std::to_string(n + 1));
        const stop& s = seen[n];
        ASSERT_EQ(s.ending, running) << "ended early, cause " << hex(s.cause);
        EXPECT_EQ(s.key_tests, n + 1);
        EXPECT_EQ(s.dac, palette);
        // Before the first frame the screen is as the mode switch left it.
        std::vector<uint8_t> expected(frame_size, 0);
        if (n > 0)
            expected = reference_frame(loop_phases[(n - 1) % 12]);
        EXPECT_TRUE(s.video_memory == std::string(expected.begin(), expected.end()))
            << "video memory is not frame " << n;
    }
    for (const stop& end : {seen[key_tests], seen[key_tests + 1]}) {
        EXPECT_EQ(end.ending, exit_call) << "cause " << hex(end.cause);
        EXPECT_EQ(end.key_tests, key_tests);
        EXPECT_EQ(end.exit_status, 0);
        EXPECT_EQ(end.video_mode, 0x03);
        EXPECT_FALSE(end.keystroke_left) << "the keystroke was not taken";
        EXPECT_EQ(end.error_text, "");
    }

    // A figure, not a test: what one frame costs, as Bochs counts.
    uint64_t frames = seen[key_tests - 1].instructions - seen[1].instructions;
    std::cout << "instructions a frame: " << frames / (key_tests - 2) << "\n";
}

INSTANTIATE_TEST_SUITE_P(FlagFile, BochsTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Present" : "Missing"; });

}  // namespace
