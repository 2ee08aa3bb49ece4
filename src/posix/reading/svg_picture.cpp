// An SVG file drawn by librsvg at the fold's size, whatever size it declares,
// so that a huge one costs no more than a small one; the margins that keep
// its proportions are transparent and trimmed with the rest. librsvg and the
// two dozen libraries under it are loaded only for an SVG file: linked, they
// would add a hundredth of a second to every start.
#include <dlfcn.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <type_traits>
#include <vector>

#include <librsvg/rsvg.h>
#include <libxml/parser.h>

#include "host/failure.h"
#include "reading/picture_input.h"

namespace {

// Flags' own SVGs are under a megabyte; librsvg holds the whole document.
const size_t most_svg_bytes = 2 << 20;
const unsigned most_drawing_seconds = 10;
// The text and attributes that libxml2 hands librsvg once entities are
// expanded: a flat entity used many times multiplies the document, and
// libxml2 stops only nested ones.
const size_t most_expanded_bytes = 4 * most_svg_bytes;

// Said on the way out when drawing takes too long: librsvg cannot be stopped.
char out_of_time[4200];
size_t out_of_time_length;

void on_alarm(int)
{
    ssize_t written = write(2, out_of_time, out_of_time_length);
    (void)written;
    _exit(1);
}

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
    std::string line = "flag: " +
                       escaped("cannot use the picture \"" + in.name + "\": drawing it takes more than " +
                               std::to_string(most_drawing_seconds) + " s") +
                       "\n";
    out_of_time_length = std::min(line.size(), sizeof out_of_time);
    memcpy(out_of_time, line.data(), out_of_time_length);
    struct sigaction alarm_action = {}, saved;
    alarm_action.sa_handler = on_alarm;
    sigaction(SIGALRM, &alarm_action, &saved);
    alarm(most_drawing_seconds);

    GError* error = nullptr;
    RsvgHandle* handle = svg.new_from_data((const guint8*)document.data(), document.size(), &error);
    const int width = picture_fold::most_columns, height = picture_fold::most_rows;
    cairo_surface_t* surface = svg.surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* drawing = svg.create(surface);
    RsvgRectangle viewport = {0, 0, (double)width, (double)height};
    bool drawn = handle && svg.render_document(handle, drawing, &viewport, &error);
    svg.destroy(drawing);
    svg.surface_flush(surface);
    alarm(0);
    sigaction(SIGALRM, &saved, nullptr);
    bool made = false;
    if (!drawn) {
        std::string says = error ? error->message : "not an SVG picture";
        says.erase(says.find_last_not_of(" \n") + 1);
        why = "it cannot be drawn (" + says + ")";
    } else {
        // Cairo's pixels are premultiplied, native-endian ARGB.
        picture_rows rows(width, height, "");
        std::vector<uint8_t> rgba((size_t)width * 4);
        const uint8_t* data = svg.surface_data(surface);
        int stride = svg.surface_stride(surface);
        for (int y = 0; y < height; y++) {
            const uint32_t* argb = (const uint32_t*)(data + (size_t)y * stride);
            for (int x = 0; x < width; x++) {
                uint32_t alpha = argb[x] >> 24;
                for (int c = 0; c < 3; c++) {
                    uint32_t value = argb[x] >> (16 - 8 * c) & 0xff;
                    rgba[x * 4 + c] = (uint8_t)(alpha ? (value * 255 + alpha / 2) / alpha : 0);
                }
                rgba[x * 4 + 3] = (uint8_t)alpha;
            }
            rows.add(y, rgba.data(), width);
        }
        made = rows.weave_into(woven, why);
    }
    if (error)
        svg.error_free(error);
    svg.surface_destroy(surface);
    if (handle)
        svg.object_unref(handle);
    return made;
}
