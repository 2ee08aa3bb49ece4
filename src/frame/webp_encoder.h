// The frames of a run as one animated WebP that loops forever, lossless.
#ifndef FLAG_FRAME_WEBP_ENCODER_H
#define FLAG_FRAME_WEBP_ENCODER_H

#include <stdint.h>

#include <vector>

#include "frame/byte_sink.h"
#include "frame/sampling.h"

struct WebPAnimEncoder;

// Each 320 x 200 frame of 32-bit ARGB (alpha 0 where it is clear) is enlarged
// to `width` x `height` as the GIF's are, and kept to the pixel: every colour
// and every clear pixel decodes as it was given. libwebp's animation encoder
// holds the encoded frames until the file is assembled, so the file's bytes
// all go to the sink at `finish`.
class webp_encoder {
public:
    // `delay`: hundredths of a second each frame is shown.
    webp_encoder(const byte_sink& sink, int width, int height, int delay);
    ~webp_encoder();
    webp_encoder(const webp_encoder&) = delete;
    webp_encoder& operator=(const webp_encoder&) = delete;

    // False where memory ran out or the encoder refused the frame; after
    // that nothing is written.
    bool add_frame(const uint32_t* picture);
    // Writes the file; no frame may follow. True once every byte has gone to
    // the sink; without a frame nothing is written.
    bool finish();

private:
    byte_sink sink_;
    int width_, height_, delay_;
    nearest_sampling sampling_;
    std::vector<uint32_t> enlarged_;
    WebPAnimEncoder* encoder_ = nullptr;
    long frames_ = 0;
    bool failed_ = false;
};

#endif
