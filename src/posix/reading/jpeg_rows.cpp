// A JPEG file decoded by libjpeg-turbo at the smallest of its scales that is
// not smaller than the cloth, a row at a time; markers other than a colour
// profile's are skipped unread, and a file of more scans than an encoder
// writes is refused, as are colour profile markers past the profile's bound.
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "reading/picture_input.h"

namespace {

// Encoders write about ten; more is a file made to keep the decoder busy.
const int most_scans = 100;

// A profile is cut into at most 255 APP2 markers, each numbered.
const int most_profile_markers = 255;

struct jpeg_errors {
    jpeg_error_mgr manager;
    jmp_buf back;
    std::string message;
    bool whole_reason = false;  // the message says all, not only what broke
    std::string profile_parts[most_profile_markers + 1];  // by their number, from 1
    size_t profile_bytes = 0;
    int profile_markers = 0;
};

void on_error(j_common_ptr decoder)
{
    jpeg_errors* errors = (jpeg_errors*)decoder->err;
    char message[JMSG_LENGTH_MAX];
    (*decoder->err->format_message)(decoder, message);
    errors->message = message;
    longjmp(errors->back, 1);
}

void on_message(j_common_ptr, int) {}

// The message is set first: nothing with a destructor may live in a frame
// that longjmp leaves.
[[noreturn]] void refuse(j_common_ptr decoder)
{
    longjmp(((jpeg_errors*)decoder->err)->back, 1);
}

struct jpeg_source {
    jpeg_source_mgr manager;
    picture_input* in;
    JOCTET block[65536];
};

void start_source(j_decompress_ptr) {}
void end_source(j_decompress_ptr) {}

boolean fill_from_input(j_decompress_ptr decoder)
{
    jpeg_source* source = (jpeg_source*)decoder->src;
    size_t got = source->in->read(source->block, sizeof source->block);
    if (got == 0) {
        jpeg_errors* errors = (jpeg_errors*)decoder->err;
        errors->whole_reason = decoder->image_width > 0 &&
                               !size_taken((long)decoder->image_width, (long)decoder->image_height, errors->message);
        if (!errors->whole_reason)
            errors->message = "the file ends early";
        refuse((j_common_ptr)decoder);
    }
    source->manager.next_input_byte = source->block;
    source->manager.bytes_in_buffer = got;
    return TRUE;
}

void skip_input(j_decompress_ptr decoder, long count)
{
    jpeg_source* source = (jpeg_source*)decoder->src;
    while (count > (long)source->manager.bytes_in_buffer) {
        count -= (long)source->manager.bytes_in_buffer;
        fill_from_input(decoder);
    }
    source->manager.next_input_byte += count;
    source->manager.bytes_in_buffer -= count;
}

void count_scans(j_common_ptr decoder)
{
    if (((j_decompress_ptr)decoder)->input_scan_number > most_scans) {
        ((jpeg_errors*)decoder->err)->message = "more than " + std::to_string(most_scans) + " scans";
        refuse(decoder);
    }
}

uint8_t next_byte(j_decompress_ptr decoder)
{
    jpeg_source_mgr* source = decoder->src;
    if (source->bytes_in_buffer == 0)
        source->fill_input_buffer(decoder);
    source->bytes_in_buffer--;
    return *source->next_input_byte++;
}

// libjpeg would keep every APP2 marker it is asked to save, whatever their
// number; here only a profile's parts are kept, within its bound, and the
// other APP2 markers are skipped.
boolean read_app2(j_decompress_ptr decoder)
{
    jpeg_errors* errors = (jpeg_errors*)decoder->err;
    long length = (long)next_byte(decoder) << 8;
    length = (length | next_byte(decoder)) - 2;
    static const char signature[] = "ICC_PROFILE";  // with its zero, then the number and the count
    bool profile = length > (long)sizeof signature + 1;
    for (size_t i = 0; i < sizeof signature && profile; i++, length--)
        profile = next_byte(decoder) == (uint8_t)signature[i];
    if (!profile) {
        skip_input(decoder, length > 0 ? length : 0);
        return TRUE;
    }
    int number = next_byte(decoder);
    next_byte(decoder);
    length -= 2;
    errors->profile_bytes += length;
    if (++errors->profile_markers > most_profile_markers || errors->profile_bytes > most_profile_bytes) {
        errors->message = "its colour profile takes more than " + std::to_string(most_profile_markers) +
                          " markers or " + std::to_string(most_profile_bytes >> 20) + " MB";
        errors->whole_reason = true;
        refuse((j_common_ptr)decoder);
    }
    std::string& part = errors->profile_parts[number];
    part.resize(length);
    for (long i = 0; i < length; i++)
        part[i] = (char)next_byte(decoder);
    return TRUE;
}

// The parts numbered 1 to their count, each once; none where one is missing.
std::string whole_profile(const jpeg_errors& errors)
{
    std::string whole;
    for (int number = 1; number <= errors.profile_markers; number++) {
        if (errors.profile_parts[number].empty())
            return "";
        whole += errors.profile_parts[number];
    }
    return whole;
}

// A progressive picture's coefficients are all held until its last scan:
// 64 of 2 bytes a block of each component.
uint64_t progressive_bytes(const jpeg_decompress_struct& decoder)
{
    if (!decoder.progressive_mode)
        return 0;
    int most_across = 1, most_down = 1;
    for (int c = 0; c < decoder.num_components; c++) {
        most_across = std::max(most_across, decoder.comp_info[c].h_samp_factor);
        most_down = std::max(most_down, decoder.comp_info[c].v_samp_factor);
    }
    uint64_t bytes = 0;
    for (int c = 0; c < decoder.num_components; c++) {
        uint64_t across = ((uint64_t)decoder.image_width * decoder.comp_info[c].h_samp_factor + 8 * most_across - 1) /
                          (8 * most_across);
        uint64_t down = ((uint64_t)decoder.image_height * decoder.comp_info[c].v_samp_factor + 8 * most_down - 1) /
                        (8 * most_down);
        bytes += across * down * 64 * sizeof(JCOEF);
    }
    return bytes;
}

}  // namespace

bool cloth_from_jpeg(picture_input& in, cloth& woven, std::string& why)
{
    jpeg_decompress_struct decoder;
    jpeg_errors errors;
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_error;
    errors.manager.emit_message = on_message;
    jpeg_progress_mgr progress = {count_scans, 0, 0, 0, 0};
    jpeg_source source;
    source.in = &in;
    source.manager = {nullptr, 0, start_source, fill_from_input, skip_input, jpeg_resync_to_restart, end_source};
    std::vector<uint8_t> row;
    std::string profile;
    picture_rows* volatile rows = nullptr;
    bool made = false;
    if (setjmp(errors.back) == 0) {
        jpeg_create_decompress(&decoder);
        decoder.src = &source.manager;
        decoder.progress = &progress;
        decoder.mem->max_memory_to_use = (long)most_decoder_bytes;
        jpeg_set_marker_processor(&decoder, JPEG_APP0 + 2, read_app2);
        jpeg_read_header(&decoder, TRUE);
        if (size_taken((long)decoder.image_width, (long)decoder.image_height, why) &&
            decoder_bytes_taken(progressive_bytes(decoder), "a progressive JPEG", (long)decoder.image_width,
                                (long)decoder.image_height, why)) {
            // In eighths: the fewest that still give the cloth a pixel a point.
            decoder.scale_denom = 8;
            decoder.scale_num = 1;
            while (decoder.scale_num < 8 && ((long)decoder.image_width * decoder.scale_num < 8L * cloth_width ||
                                             (long)decoder.image_height * decoder.scale_num < 8L * cloth_height))
                decoder.scale_num++;
            bool cmyk = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
            decoder.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
            if (!cmyk)
                profile = whole_profile(errors);
            jpeg_start_decompress(&decoder);
            rows = new picture_rows(decoder.output_width, decoder.output_height, profile);
            row.resize((size_t)decoder.output_width * 4);
            while (decoder.output_scanline < decoder.output_height) {
                JSAMPROW into = row.data();
                long y = decoder.output_scanline;
                jpeg_read_scanlines(&decoder, &into, 1);
                // Adobe's CMYK is stored inverted: each channel is already
                // the light that is left.
                if (cmyk)
                    for (uint8_t* pixel = row.data(); pixel < row.data() + row.size(); pixel += 4) {
                        int k = pixel[3];
                        for (int c = 0; c < 3; c++)
                            pixel[c] = (uint8_t)((pixel[c] * k + 127) / 255);
                        pixel[3] = 255;
                    }
                rows->add(y, row.data(), decoder.output_width);
            }
            made = rows->weave_into(woven, why);
        }
    } else if (errors.whole_reason) {
        why = errors.message;
    } else if (errors.manager.msg_code == JERR_NO_BACKING_STORE || errors.manager.msg_code == JERR_OUT_OF_MEMORY) {
        why = "decoding it takes more than the " + std::to_string(most_decoder_bytes >> 20) + " MB taken";
    } else {
        why = "it cannot be decoded (" + errors.message + ")";
    }
    delete rows;
    jpeg_destroy_decompress(&decoder);
    return made;
}
