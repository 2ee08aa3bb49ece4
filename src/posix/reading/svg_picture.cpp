// An SVG file drawn by librsvg at the fold's size, whatever size it declares,
// so that a huge one costs no more than a small one; the margins that keep
// its proportions are transparent and trimmed with the rest. librsvg and the
// two dozen libraries under it are loaded only for an SVG file: linked, they
// would add a hundredth of a second to every start.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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

// librsvg's functions, and those of cairo, GLib and GObject found through it.
struct svg_library {
    decltype(&rsvg_handle_new_from_data) new_from_data;
    decltype(&rsvg_handle_render_document) render_document;
    decltype(&g_object_unref) object_unref;
    decltype(&g_error_free) error_free;
    decltype(&cairo_image_surface_create) surface_create;
    decltype(&cairo_create) create;
    decltype(&cairo_destroy) destroy;
    decltype(&cairo_surface_flush) surface_flush;
    decltype(&cairo_image_surface_get_data) surface_data;
    decltype(&cairo_image_surface_get_stride) surface_stride;
    decltype(&cairo_surface_destroy) surface_destroy;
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
                     find(object_unref, "g_object_unref") && find(error_free, "g_error_free") &&
                     find(surface_create, "cairo_image_surface_create") && find(create, "cairo_create") &&
                     find(destroy, "cairo_destroy") && find(surface_flush, "cairo_surface_flush") &&
                     find(surface_data, "cairo_image_surface_get_data") &&
                     find(surface_stride, "cairo_image_surface_get_stride") &&
                     find(surface_destroy, "cairo_surface_destroy") &&
                     find(create_parser, "xmlCreatePushParserCtxt") && find(use_options, "xmlCtxtUseOptions") &&
                     find(parse_chunk, "xmlParseChunk") && find(stop_parser, "xmlStopParser") &&
                     find(free_parser, "xmlFreeParserCtxt") && find(new_entity, "xmlNewEntity") &&
                     find(free_node, "xmlFreeNode") && find(free_doc, "xmlFreeDoc") &&
                     find(free_memory, "xmlFree");
        if (!found) {
            const char* error = dlerror();
            why = std::string("SVG pictures need librsvg (") + (error ? error : "a part of it is missing") + ")";
            new_from_data = nullptr;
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
// past what it starts with and to a time, which hands back a byte saying
// whether it drew, then the pixels or librsvg's words.
const char drawn_mark = 'd', error_mark = 'e';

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

[[noreturn]] void draw_and_hand_back(const svg_library& svg, const std::string& document, int out)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // An allocation refused ends librsvg with words of its own; the parent
    // says what happened.
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0)
        dup2(quiet, 2);
    hold_to_budget();
    GError* error = nullptr;
    RsvgHandle* handle = svg.new_from_data((const guint8*)document.data(), document.size(), &error);
    const int width = picture_fold::most_columns, height = picture_fold::most_rows;
    cairo_surface_t* surface = svg.surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* drawing = svg.create(surface);
    RsvgRectangle viewport = {0, 0, (double)width, (double)height};
    bool drawn = handle && svg.render_document(handle, drawing, &viewport, &error);
    svg.destroy(drawing);
    svg.surface_flush(surface);
    bool handed = write_all(out, drawn ? &drawn_mark : &error_mark, 1);
    if (drawn) {
        const uint8_t* data = svg.surface_data(surface);
        int stride = svg.surface_stride(surface);
        for (int y = 0; y < height && handed; y++)
            handed = write_all(out, data + (size_t)y * stride, (size_t)width * 4);
    } else {
        const char* says = error ? error->message : "not an SVG picture";
        handed = write_all(out, says, strlen(says));
    }
    _exit(handed ? 0 : 1);
}

// What the drawing process said, or false with the reason where it ran out
// of its time or its memory.
bool drawn_apart(const svg_library& svg, const std::string& document, std::string& said, std::string& why)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        why = strerror(errno);
        return false;
    }
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        draw_and_hand_back(svg, document, ends[1]);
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
    char block[65536];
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
    const size_t whole_picture = 1 + (size_t)picture_fold::most_columns * picture_fold::most_rows * 4;
    bool whole = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !said.empty() &&
                 (said[0] == error_mark || said.size() == whole_picture);
    if (late)
        why = "drawing it takes more than " + std::to_string(most_drawing_seconds) + " s";
    else if (!whole)
        why = "drawing it takes more than the " + std::to_string(most_decoder_bytes >> 20) + " MB taken";
    return !late && whole;
}

}  // namespace

bool cloth_from_svg(picture_input& in, cloth& woven, std::string& why)
{
    static svg_library svg;
    if (!svg.new_from_data && !svg.load(why))
        return false;
    std::string document(most_svg_bytes + 1, '\0');
    document.resize(in.read(&document[0], document.size()));
    if (document.size() > most_svg_bytes) {
        why = "it is an SVG file of more than " + std::to_string(most_svg_bytes >> 20) + " MB";
        return false;
    }
    if (!expansion_count(svg).within_bound(document)) {
        why = "it is an SVG file of more than " + std::to_string(most_expanded_bytes >> 20) +
              " MB once its entities are expanded";
        return false;
    }
    std::string said;
    if (!drawn_apart(svg, document, said, why))
        return false;
    if (said[0] != drawn_mark) {
        said.erase(said.find_last_not_of(" \n") + 1);
        why = "it cannot be drawn (" + said.substr(1) + ")";
        return false;
    }
    // Cairo's pixels are premultiplied, native-endian ARGB.
    const int width = picture_fold::most_columns, height = picture_fold::most_rows;
    picture_rows rows(width, height, "");
    std::vector<uint8_t> rgba((size_t)width * 4);
    for (int y = 0; y < height; y++) {
        const uint8_t* row = (const uint8_t*)said.data() + 1 + (size_t)y * width * 4;
        for (int x = 0; x < width; x++) {
            uint32_t argb;
            memcpy(&argb, row + x * 4, 4);
            uint32_t alpha = argb >> 24;
            for (int c = 0; c < 3; c++) {
                uint32_t value = argb >> (16 - 8 * c) & 0xff;
                rgba[x * 4 + c] = (uint8_t)(alpha ? (value * 255 + alpha / 2) / alpha : 0);
            }
            rgba[x * 4 + 3] = (uint8_t)alpha;
        }
        rows.add(y, rgba.data(), width);
    }
    return rows.weave_into(woven, why);
}
