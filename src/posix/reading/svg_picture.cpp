// An SVG file drawn by librsvg at the fold's size, whatever size it declares,
// so that a huge one costs no more than a small one; the margins that keep
// its proportions are transparent and trimmed with the rest. librsvg and the
// libraries under it are loaded only for an SVG file, and only by the process
// that draws it: linked, they would add a hundredth of a second to every
// start, and the reader would have them to unmap again at its end.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <type_traits>
#include <vector>

#include <librsvg/rsvg.h>
#include <libxml/parser.h>

#include "reading/picture_input.h"

namespace {

// Flags' own SVGs are under a megabyte; librsvg holds the whole document.
const size_t most_svg_bytes = 2 << 20;
const unsigned most_drawing_seconds = 10;
// The text and attributes that libxml2 hands librsvg once entities are
// expanded: a flat entity used many times multiplies the document, and
// libxml2 stops only nested ones.
const size_t most_expanded_bytes = 4 * most_svg_bytes;

// librsvg's functions, and those of cairo and libxml2 found through it.
struct svg_library {
    decltype(&rsvg_handle_new_from_data) new_from_data;
    decltype(&rsvg_handle_render_document) render_document;
    decltype(&cairo_image_surface_create_for_data) surface_create_for_data;
    decltype(&cairo_create) create;
    decltype(&cairo_destroy) destroy;
    decltype(&cairo_surface_flush) surface_flush;
    decltype(&xmlCreatePushParserCtxt) create_parser;
    decltype(&xmlCtxtUseOptions) use_options;
    decltype(&xmlParseChunk) parse_chunk;
    decltype(&xmlStopParser) stop_parser;
    decltype(&xmlFreeParserCtxt) free_parser;
    decltype(&xmlNewEntity) new_entity;
    decltype(&xmlFreeNode) free_node;
    decltype(&xmlFreeDoc) free_doc;
    decltype(&xmlFree) free_memory;  // where libxml2 keeps its free()

    bool load(std::string& why)
    {
        void* library = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
        auto find = [&](auto& function, const char* name) {
            function = library ? (std::remove_reference_t<decltype(function)>)dlsym(library, name) : nullptr;
            return function != nullptr;
        };
        bool found = find(new_from_data, "rsvg_handle_new_from_data") &&
                     find(render_document, "rsvg_handle_render_document") &&
                     find(surface_create_for_data, "cairo_image_surface_create_for_data") &&
                     find(create, "cairo_create") && find(destroy, "cairo_destroy") &&
                     find(surface_flush, "cairo_surface_flush") &&
                     find(create_parser, "xmlCreatePushParserCtxt") && find(use_options, "xmlCtxtUseOptions") &&
                     find(parse_chunk, "xmlParseChunk") && find(stop_parser, "xmlStopParser") &&
                     find(free_parser, "xmlFreeParserCtxt") && find(new_entity, "xmlNewEntity") &&
                     find(free_node, "xmlFreeNode") && find(free_doc, "xmlFreeDoc") &&
                     find(free_memory, "xmlFree");
        if (!found) {
            const char* error = dlerror();
            why = std::string("SVG pictures need librsvg (") + (error ? error : "a part of it is missing") + ")";
        }
        return found;
    }
};

// The document parsed as librsvg parses it, its internal entities replaced
// where they are used, counting what would be handed on; nothing is kept.
class expansion_count {
public:
    explicit expansion_count(const svg_library& svg) : svg_(svg) {}
    ~expansion_count()
    {
        // xmlFreeNode leaves the literal that libxml2 gives an entity after
        // its declaration.
        for (auto& entity : entities_) {
            (*svg_.free_memory)((void*)entity.second->orig);
            entity.second->orig = nullptr;
            svg_.free_node((xmlNodePtr)entity.second);
        }
    }

    // False where the expanded document is larger than what is taken.
    bool within_bound(const std::string& document)
    {
        xmlSAXHandler handler = {};
        handler.initialized = XML_SAX2_MAGIC;
        handler.entityDecl = declared;
        handler.getEntity = entity;
        handler.characters = text;
        handler.cdataBlock = text;
        handler.startElementNs = element;
        xmlParserCtxtPtr parser = svg_.create_parser(&handler, this, nullptr, 0, nullptr);
        if (!parser)
            return true;
        parser_ = parser;
        svg_.use_options(parser, XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOENT);
        svg_.parse_chunk(parser, document.data(), (int)document.size(), 1);
        // libxml2 makes a document of its own to keep a DTD's declarations in.
        if (parser->myDoc)
            svg_.free_doc(parser->myDoc);
        svg_.free_parser(parser);
        return bytes_ <= most_expanded_bytes;
    }

private:
    void count(size_t bytes)
    {
        bytes_ += bytes;
        if (bytes_ > most_expanded_bytes)
            svg_.stop_parser(parser_);
    }

    static void declared(void* self, const xmlChar* name, int type, const xmlChar* public_id,
                         const xmlChar* system_id, xmlChar* content)
    {
        expansion_count& counting = *(expansion_count*)self;
        std::string key = (const char*)name;
        if (type != XML_INTERNAL_GENERAL_ENTITY || counting.entities_.count(key))
            return;
        xmlEntityPtr made = counting.svg_.new_entity(nullptr, name, type, public_id, system_id, content);
        if (made)
            counting.entities_[key] = made;
    }

    static xmlEntityPtr entity(void* self, const xmlChar* name)
    {
        expansion_count& counting = *(expansion_count*)self;
        auto found = counting.entities_.find((const char*)name);
        return found == counting.entities_.end() ? nullptr : found->second;
    }

    static void text(void* self, const xmlChar*, int length) { ((expansion_count*)self)->count((size_t)length); }

    static void element(void* self, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**,
                        int attribute_count, int, const xmlChar** attributes)
    {
        // Five pointers an attribute: its name, prefix, URI, value and the value's end.
        for (int i = 0; i < attribute_count; i++)
            ((expansion_count*)self)->count((size_t)(attributes[i * 5 + 4] - attributes[i * 5 + 3]));
    }

    const svg_library& svg_;
    xmlParserCtxtPtr parser_ = nullptr;
    size_t bytes_ = 0;
    std::map<std::string, xmlEntityPtr> entities_;
};

// librsvg can be told neither how much memory it may take (its own
// allocations, an embedded picture decoded whole, are none of libxml2's)
// nor to stop: it draws in a process of its own, held to a budget of data
// past what it starts with and to a time. That process loads librsvg, so
// that the reader never maps it, counts the document's expansion before
// librsvg sees it, and draws into pages it shares with the reader; it hands
// back a byte saying what became of it, then librsvg's words where any.
const char drawn_mark = 'd', error_mark = 'e', expanded_mark = 'x', missing_mark = 'm';

void hold_to_budget()
{
    unsigned long long kilobytes = 0;
    if (FILE* status = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, status) && sscanf(line, "VmData: %llu kB", &kilobytes) != 1) {
        }
        fclose(status);
    }
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = (rlim_t)(kilobytes * 1024 + most_decoder_bytes);
    setrlimit(RLIMIT_DATA, &limit);
}

bool write_all(int fd, const void* bytes, size_t count)
{
    for (size_t done = 0; done < count;) {
        ssize_t written = write(fd, (const char*)bytes + done, count - done);
        if (written < 0 && errno != EINTR)
            return false;
        done += written > 0 ? (size_t)written : 0;
    }
    return true;
}

[[noreturn]] void hand_back(int out, char mark, const char* says)
{
    _exit(write_all(out, &mark, 1) && write_all(out, says, strlen(says)) ? 0 : 1);
}

const int drawn_width = picture_fold::most_columns, drawn_height = picture_fold::most_rows;
const size_t drawn_bytes = (size_t)drawn_width * drawn_height * 4;

// Pages the drawing process draws into and the reader reads, shared instead
// of copied through the pipe.
class shared_canvas {
public:
    shared_canvas()
        : pixels_((uint8_t*)mmap(nullptr, drawn_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))
    {
    }
    ~shared_canvas()
    {
        if (pixels_ != MAP_FAILED)
            munmap(pixels_, drawn_bytes);
    }
    shared_canvas(const shared_canvas&) = delete;
    shared_canvas& operator=(const shared_canvas&) = delete;

    uint8_t* pixels() const { return pixels_ == MAP_FAILED ? nullptr : pixels_; }

private:
    uint8_t* pixels_;
};

[[noreturn]] void draw_and_hand_back(const std::string& document, uint8_t* pixels, int out)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // An allocation refused ends librsvg with words of its own; the reader
    // says what happened.
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0)
        dup2(quiet, 2);
    svg_library svg;
    std::string why;
    if (!svg.load(why))
        hand_back(out, missing_mark, why.c_str());
    hold_to_budget();
    if (!expansion_count(svg).within_bound(document))
        hand_back(out, expanded_mark, "");
    GError* error = nullptr;
    RsvgHandle* handle = svg.new_from_data((const guint8*)document.data(), document.size(), &error);
    cairo_surface_t* surface =
        svg.surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, drawn_width, drawn_height, drawn_width * 4);
    cairo_t* drawing = svg.create(surface);
    RsvgRectangle viewport = {0, 0, (double)drawn_width, (double)drawn_height};
    bool drawn = handle && svg.render_document(handle, drawing, &viewport, &error);
    svg.destroy(drawing);
    svg.surface_flush(surface);
    if (drawn)
        hand_back(out, drawn_mark, "");
    hand_back(out, error_mark, error ? error->message : "not an SVG picture");
}

// What the drawing process said, or false with the reason where it ran out
// of its time or its memory.
bool drawn_apart(const std::string& document, uint8_t* pixels, std::string& said, std::string& why)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        why = strerror(errno);
        return false;
    }
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        draw_and_hand_back(document, pixels, ends[1]);
    }
    close(ends[1]);
    if (child < 0) {
        why = strerror(errno);
        close(ends[0]);
        return false;
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double deadline = now.tv_sec + now.tv_nsec / 1e9 + most_drawing_seconds;
    bool late = false;
    char block[4096];
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        double left = deadline - (now.tv_sec + now.tv_nsec / 1e9);
        pollfd from = {ends[0], POLLIN, 0};
        int ready = left > 0 ? poll(&from, 1, (int)(left * 1000) + 1) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            late = ready == 0;
            break;
        }
        ssize_t got = read(ends[0], block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        said.append(block, (size_t)got);
    }
    close(ends[0]);
    if (late)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    bool whole = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !said.empty() &&
                 (said[0] != drawn_mark || said.size() == 1);
    if (late)
        why = "drawing it takes more than " + std::to_string(most_drawing_seconds) + " s";
    else if (!whole)
        why = "drawing it takes more than the " + std::to_string(most_decoder_bytes >> 20) + " MB taken";
    return !late && whole;
}

// The document whole, or all of it that is taken and a byte more.
std::string document_of(picture_input& in)
{
    std::string document;
    size_t got = 0;
    for (size_t room = 64 << 10; got == document.size() && document.size() <= most_svg_bytes; room *= 2) {
        document.resize(std::min(room, most_svg_bytes + 1));
        got += in.read(&document[got], document.size() - got);
    }
    document.resize(got);
    return document;
}

// Of a picture no larger than the fold, each pixel is a cell of its own
// wherever it lies, so only the rows and columns where anything shows are
// folded: the margins around them are trimmed the same.
bool weave_drawn(const uint8_t* pixels, cloth& woven, std::string& why)
{
    // Cairo's pixels are premultiplied, native-endian ARGB.
    const uint32_t* argb = (const uint32_t*)pixels;
    int left = drawn_width, right = -1, top = drawn_height, bottom = -1;
    for (int y = 0; y < drawn_height; y++) {
        const uint32_t* row = argb + (size_t)y * drawn_width;
        int first = 0, last = drawn_width - 1;
        while (first <= last && row[first] >> 24 == 0)
            first++;
        while (last >= first && row[last] >> 24 == 0)
            last--;
        if (first > last)
            continue;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0)
        left = right = top = bottom = 0;
    const int width = right - left + 1;
    picture_rows rows(width, bottom - top + 1, "");
    std::vector<uint8_t> rgba((size_t)width * 4);
    for (int y = top; y <= bottom; y++) {
        const uint32_t* row = argb + (size_t)y * drawn_width + left;
        for (int x = 0; x < width; x++) {
            uint32_t alpha = row[x] >> 24;
            for (int c = 0; c < 3; c++) {
                uint32_t value = row[x] >> (16 - 8 * c) & 0xff;
                rgba[x * 4 + c] = (uint8_t)(alpha == 255 ? value : alpha ? (value * 255 + alpha / 2) / alpha : 0);
            }
            rgba[x * 4 + 3] = (uint8_t)alpha;
        }
        rows.add(y - top, rgba.data(), width);
    }
    return rows.weave_into(woven, why);
}

}  // namespace

bool cloth_from_svg(picture_input& in, cloth& woven, std::string& why)
{
    std::string document = document_of(in);
    if (document.size() > most_svg_bytes) {
        why = "it is an SVG file of more than " + std::to_string(most_svg_bytes >> 20) + " MB";
        return false;
    }
    shared_canvas canvas;
    if (!canvas.pixels()) {
        why = strerror(errno);
        return false;
    }
    std::string said;
    if (!drawn_apart(document, canvas.pixels(), said, why))
        return false;
    switch (said[0]) {
    case drawn_mark:
        return weave_drawn(canvas.pixels(), woven, why);
    case expanded_mark:
        why = "it is an SVG file of more than " + std::to_string(most_expanded_bytes >> 20) +
              " MB once its entities are expanded";
        return false;
    case missing_mark:
        why = said.substr(1);
        return false;
    default:
        said.erase(said.find_last_not_of(" \n") + 1);
        why = "it cannot be drawn (" + said.substr(1) + ")";
        return false;
    }
}
