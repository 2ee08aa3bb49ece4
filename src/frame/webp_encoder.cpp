#include "frame/webp_encoder.h"

#include <webp/encode.h>
#include <webp/mux.h>

// Lossless, at the level below libwebp's slowest: a loop of twelve frames in
// half a second instead of ten, a tenth larger.
static bool lossless_config(WebPConfig& config)
{
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 8))
        return false;
    config.exact = 1;  // the colour under a clear pixel as given, so a frame decodes as the PNG's
    return WebPValidateConfig(&config);
}

webp_encoder::webp_encoder(const byte_sink& sink, int width, int height, int delay)
    : sink_(sink), width_(width), height_(height), delay_(delay), sampling_(sample_nearest(width, height)),
      enlarged_((size_t)width * height)
{
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) {
        failed_ = true;
        return;
    }
    options.anim_params.loop_count = 0;  // forever
    options.anim_params.bgcolor = 0;     // clear
    options.allow_mixed = 0;    // never a lossy frame
    options.minimize_size = 1;  // each frame whole or only what changed, as is smaller
    encoder_ = WebPAnimEncoderNew(width, height, &options);
    failed_ = !encoder_;
}

webp_encoder::~webp_encoder()
{
    WebPAnimEncoderDelete(encoder_);
}

bool webp_encoder::add_frame(const uint32_t* picture)
{
    if (failed_)
        return false;
    enlarge(sampling_, picture, enlarged_.data());
    WebPConfig config;
    WebPPicture frame;
    if (!lossless_config(config) || !WebPPictureInit(&frame)) {
        failed_ = true;
        return false;
    }
    frame.use_argb = 1;
    frame.width = width_;
    frame.height = height_;
    frame.argb = enlarged_.data();
    frame.argb_stride = width_;
    // The encoder copies the frame; the picture keeps no memory of its own.
    failed_ = !WebPAnimEncoderAdd(encoder_, &frame, (int)(frames_ * delay_ * 10), &config);
    frames_ += !failed_;
    return !failed_;
}

bool webp_encoder::finish()
{
    if (failed_ || frames_ == 0)
        return !failed_;
    WebPData file;
    WebPDataInit(&file);
    failed_ = !WebPAnimEncoderAdd(encoder_, nullptr, (int)(frames_ * delay_ * 10), nullptr) ||
              !WebPAnimEncoderAssemble(encoder_, &file) || !sink_.write(sink_.context, file.bytes, file.size);
    WebPDataClear(&file);
    return !failed_;
}
