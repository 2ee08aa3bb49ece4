// A JPEG file decoded by libjpeg-turbo at the smallest of its scales that is
// not smaller than the cloth, a row at a time; markers other than a colour
// profile's are skipped unread, and a file of more scans than an encoder
// writes is refused.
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

struct jpeg_errors {
    jpeg_error_mgr manager;
    jmp_buf back;
    std::string message;
    bool whole_reason = false;  // the message says all, not only what broke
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
        jpeg_save_markers(&decoder, JPEG_APP0 + 2, 0xffff);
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
            JOCTET* icc = nullptr;
            unsigned int icc_length = 0;
            if (!cmyk && jpeg_read_icc_profile(&decoder, &icc, &icc_length) && icc_length <= most_profile_bytes)
                profile.assign((const char*)icc, icc_length);
            free(icc);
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
