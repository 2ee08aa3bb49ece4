// The frames of a run as one animated GIF that loops forever.
#ifndef FLAG_FRAME_GIF_ENCODER_H
#define FLAG_FRAME_GIF_ENCODER_H

#include <vector>

#include <gif_lib.h>

#include "frame/byte_sink.h"
#include "frame/colours.h"
#include "frame/sampling.h"

// Each 320 x 200 frame is enlarged to `width` x `height` by repeating rows and
// columns, every output pixel taking the source pixel under its centre, so
// every colour stays one of the 256. The global colour table holds each
// colour of the first frame once; a frame that shows a colour it lacks has a
// table of its own. After the first, a frame holds only the rectangle whose
// colours changed, whatever its palette, with unchanged pixels transparent
// where that makes it smaller. With the background clear, every frame holds
// the rectangle of what is drawn, its surround transparent, and is cleared
// away before the next.
class gif_encoder {
public:
    // `delay`: hundredths of a second each frame is shown.
    gif_encoder(const byte_sink& sink, int width, int height, int delay, bool clear_background = false);
    ~gif_encoder();
    gif_encoder(const gif_encoder&) = delete;
    gif_encoder& operator=(const gif_encoder&) = delete;

    // Each returns true once its bytes have gone to the sink, false where the
    // sink refused some or memory ran out; after that nothing more is written.
    // `drawn`: the frame as the core drew it, where the background is
    // background_index; by default `picture` itself.
    bool add_frame(const uint8_t* picture, const colour_table& colours, const uint8_t* drawn = nullptr);
    // Ends the file; no frame may follow. Without a frame nothing is written.
    bool finish();

private:
    struct rectangle {
        int left, top, width, height;
    };
    struct frame_image;
    struct gif_table {
        GifColorType entries[256];
        ColorMapObject map;

        // `shown`: whether the frame shows each palette index.
        // `spare`: entries to keep beyond those shown.
        void choose(const rest_colour* palette, const bool* shown, int spare);
        bool holds(const rest_colour* palette, const bool* shown, uint8_t* entry_of) const;
    };

    static int write_out(GifFileType* gif, const unsigned char* bytes, int count);
    bool begin_file();
    bool changed(int at) const;
    bool left_clear(int at) const;
    rectangle changed_rectangle() const;
    int unused_entry(const rectangle& area, int entries) const;
    int freed_entry(const rectangle& area, const ColorMapObject& map);
    void cut(const rectangle& area, int transparent, std::vector<uint8_t>& pixels) const;
    bool put_image(GifFileType* gif, const frame_image& image) const;
    size_t encoded_size(const frame_image& image) const;

    byte_sink sink_;
    int width_, height_, delay_;
    bool clear_background_;
    nearest_sampling sampling_;
    std::vector<uint8_t> shown_, next_;       // the picture as shown so far, and the frame to show
    std::vector<uint8_t> drawn_;              // the frame to show as drawn, with a clear background
    std::vector<uint8_t> opaque_, see_through_;  // a frame's rectangle, whole and with unchanged pixels clear
    gif_table global_, local_;
    uint8_t entry_of_[256];  // each palette index's entry in the frame's table
    uint32_t colour_shown_[256], colour_now_[256];  // each index's colour in the picture shown, and in the frame
    GifFileType* gif_ = nullptr;
    bool failed_ = false;
};

#endif
