// _kestrixfax: the C interface (kestrixfax.h) as a Python extension, the
// least the pure-Python part (kestrixfax/__init__.py) builds on. Nothing
// here uses the library's internals: only its header.
//
// Every call into the library runs with the interpreter's lock released, so
// that threads decoding different faxes run at once. A handle is used by one
// thread at a time (the header's rule), so each _Fax has a lock of its own
// that its calls take while the interpreter's lock is released; two threads
// sharing one _Fax take turns instead of racing.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

#include <kestrixfax/kestrixfax.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

namespace {

// The Python part's kestrixfax._make_error(code, message, page): it picks
// the exception class for a status code.
PyObject* errorFactory = nullptr;
// Heap types made from faxSpec and bitmapSpec in PyInit__kestrixfax. openWith allocates _Fax
// objects through faxType, and faxDecode allocates _Bitmap objects through bitmapType.
PyTypeObject* faxType = nullptr;
PyTypeObject* bitmapType = nullptr;

// Raises the exception the Python part makes for `status`, with the
// library's message. Returns nullptr for the caller to return.
PyObject* raiseFailure(int status, const std::string& message, unsigned page)
{
    // Messages name files, whose names may be any bytes: decoded as the
    // file system's names are (surrogateescape), never refused.
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
    // When the message cannot be decoded, the decoder's own exception is left set and stands in
    // place of the library's failure.
    if (text == nullptr)
        return nullptr;
    // Until the Python part has called _set_error_factory, every failure is raised as a plain
    // OSError that carries only the message.
    if (errorFactory == nullptr) {
        PyErr_SetObject(PyExc_OSError, text);
        Py_DECREF(text);
        return nullptr;
    }
    // Page 0 means no page is involved (info and the open functions pass 0), so the factory gets
    // None for it. Any other number is passed as an int.
    PyObject* pageObject = page != 0 ? PyLong_FromUnsignedLong(page) : Py_NewRef(Py_None);
    // The factory is called only if the page object was made; a failed PyLong conversion leaves
    // its own exception set.
    PyObject* error = pageObject != nullptr
        ? PyObject_CallFunction(errorFactory, "iOO", status, text, pageObject)
        : nullptr;
    Py_DECREF(text);
    Py_XDECREF(pageObject);
    if (error == nullptr)
        return nullptr;
    // The factory returns an instance rather than raising it. The instance is set as the exception
    // under its own class, so except clauses match whichever class the factory picked.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error)), error);
    Py_DECREF(error);
    return nullptr;
}

// ---- _Bitmap: a decoded page, its memory the library's ---------------------

struct BitmapObject {
    // bits belongs to this object and is handed back with kfx_free in bitmapDealloc. shape and
    // strides are filled once in faxDecode, so buffer views can point into them for as long as the
    // object lives.
    PyObject_HEAD
    unsigned char* bits;
    // The number of bytes from the start of one row to the start of the next, as the library
    // reported it. The buffer length and the row stride are both taken from it, never from width.
    Py_ssize_t stride;
    unsigned int width, height, xDpi, yDpi;
    // For example, height 2200 and stride 216 give shape (2200, 216) and strides (216, 1): each
    // row is one run of stride bytes.
    Py_ssize_t shape[2];
    Py_ssize_t strides[2];
};

void bitmapDealloc(PyObject* self)
{
    // The type is read before tp_free and released after it. Each instance of a heap type holds a
    // reference to its type, and that reference must be dropped only once the object's memory is
    // gone.
    PyTypeObject* type = Py_TYPE(self);
    // Every buffer view holds a reference to the bitmap through view->obj, so this runs only when
    // no view can still read these bits.
    kfx_free(reinterpret_cast<BitmapObject*>(self)->bits);
    type->tp_free(self);
    Py_DECREF(type);
}

// The rows as a read-only two-dimensional buffer of bytes (height x stride),
// shared, not copied: NumPy and memoryview see the library's memory, which
// lives as long as any view of it.
int bitmapGetBuffer(PyObject* self, Py_buffer* view, int flags)
{
    auto* b = reinterpret_cast<BitmapObject*>(self);
    // Write requests are refused so that the library's rows stay unchanged. On failure the
    // protocol requires obj to be cleared.
    if (flags & PyBUF_WRITABLE) {
        PyErr_SetString(PyExc_BufferError, "a decoded page is read-only");
        view->obj = nullptr;
        return -1;
    }
    view->buf = b->bits;
    // The view's reference keeps the bitmap, and so its bits, alive until PyBuffer_Release is
    // called on the last view.
    view->obj = Py_NewRef(self);
    // The length covers the whole storage, row padding included: stride times height. For example,
    // 216 x 2200 = 475200 bytes.
    view->len = b->stride * static_cast<Py_ssize_t>(b->height);
    view->readonly = 1;
    view->itemsize = 1;
    // The format "B" (unsigned bytes) is given only when the consumer asks for one; a null format
    // is read as unsigned bytes anyway.
    view->format = (flags & PyBUF_FORMAT) ? const_cast<char*>("B") : nullptr;
    // A consumer that does not ask for a shape gets a flat one-dimensional view of len bytes.
    // shape is given only with PyBUF_ND, and strides only with PyBUF_STRIDES.
    const bool nd = (flags & PyBUF_ND) == PyBUF_ND;
    view->ndim = nd ? 2 : 1;
    view->shape = nd ? b->shape : nullptr;
    view->strides = (flags & PyBUF_STRIDES) == PyBUF_STRIDES ? b->strides : nullptr;
    view->suboffsets = nullptr;
    view->internal = nullptr;
    return 0;
}

// These attributes are read-only copies of the struct fields. The pixel data itself is reached
// only through the buffer protocol.
PyMemberDef bitmapMembers[] = {
    {"width", T_UINT, offsetof(BitmapObject, width), READONLY, "pixels a row"},
    {"height", T_UINT, offsetof(BitmapObject, height), READONLY, "rows, as stored"},
    {"stride", T_PYSSIZET, offsetof(BitmapObject, stride), READONLY, "bytes a row"},
    {"x_dpi", T_UINT, offsetof(BitmapObject, xDpi), READONLY, "horizontal resolution"},
    {"y_dpi", T_UINT, offsetof(BitmapObject, yDpi), READONLY, "vertical resolution"},
    {nullptr, 0, 0, 0, nullptr},
};

// There is no tp_new slot, and bitmapSpec disallows instantiation, so a _Bitmap only ever comes
// from _Fax.decode with bits already filled in.
PyType_Slot bitmapSlots[] = {
    {Py_tp_doc, const_cast<char*>("A decoded page: rows of packed bits, 1 black, the leftmost pixel in 0x80.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(bitmapDealloc)},
    {Py_tp_members, bitmapMembers},
    {Py_bf_getbuffer, reinterpret_cast<void*>(bitmapGetBuffer)},
    {0, nullptr},
};

PyType_Spec bitmapSpec = {
    "kestrixfax._kestrixfax._Bitmap",
    sizeof(BitmapObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    bitmapSlots,
};

// ---- _Fax: an open handle ----------------------------------------------------

struct FaxObject {
    // fax is null once close() has run, and stays null. Each method except close reaches the
    // library through onHandle, which reports a closed handle instead of calling in. lock makes
    // calls on this one handle take turns.
    PyObject_HEAD
    kfx_fax* fax;
    PyThread_type_lock lock;
};

// What a call on a handle gives back: its status and, when it failed, the
// library's message, copied while the handle's lock is still held.
struct Outcome {
    // The defaults describe success: KFX_OK with no message and not closed.
    int status = KFX_OK;
    // Set, in place of calling the library, when the handle was already closed; succeeded turns it
    // into ValueError.
    bool closed = false;
    std::string message;
};

// Runs `body(fax)` with the interpreter's lock released and the handle's
// taken. `body` must not touch Python objects.
template <class Body>
Outcome onHandle(FaxObject* self, Body body)
{
    Outcome out;
    // The interpreter's lock is released before the handle's lock is taken. A thread waiting here
    // for another thread's call on the same handle therefore does not hold up other Python
    // threads.
    Py_BEGIN_ALLOW_THREADS
    PyThread_acquire_lock(self->lock, WAIT_LOCK);
    // Checked under the lock: a close on another thread has either finished already, giving
    // closed, or waits until this call is done.
    if (self->fax == nullptr) {
        out.closed = true;
    } else {
        out.status = body(self->fax);
        // The message is copied before the lock is released, because another thread's next call on
        // this handle could replace it.
        if (out.status != KFX_OK) {
            // Building the std::string can throw bad_alloc, which must not pass through the
            // interpreter's C frames. It becomes a memory status with an empty message instead.
            try {
                out.message = kfx_message(self->fax);
            } catch (const std::bad_alloc&) {
                out.status = KFX_ERR_NO_MEMORY;
            }
        }
    }
    PyThread_release_lock(self->lock);
    Py_END_ALLOW_THREADS
    return out;
}

// Raises for a failed outcome; true when the call succeeded.
bool succeeded(const Outcome& out, unsigned page)
{
    if (out.closed) {
        PyErr_SetString(PyExc_ValueError, "the fax is closed");
        return false;
    }
    // A memory failure with an empty message, for instance when copying the message itself failed,
    // raises MemoryError rather than an exception with no text.
    if (out.status == KFX_ERR_NO_MEMORY && out.message.empty()) {
        PyErr_NoMemory();
        return false;
    }
    if (out.status != KFX_OK) {
        raiseFailure(out.status, out.message, page);
        return false;
    }
    return true;
}

// No lock is taken here: once the object is being deallocated, no reference and so no call on the
// handle can remain.
void faxDealloc(PyObject* self)
{
    PyTypeObject* type = Py_TYPE(self);
    auto* f = reinterpret_cast<FaxObject*>(self);
    kfx_close(f->fax);
    if (f->lock != nullptr)
        PyThread_free_lock(f->lock);
    type->tp_free(self);
    Py_DECREF(type);
}

// Takes the handle's lock like any call, so a close waits for a call already under way on another
// thread. Every later call then finds fax null and raises ValueError.
PyObject* faxClose(PyObject* self, PyObject*)
{
    auto* f = reinterpret_cast<FaxObject*>(self);
    Py_BEGIN_ALLOW_THREADS
    PyThread_acquire_lock(f->lock, WAIT_LOCK);
    kfx_close(f->fax);
    f->fax = nullptr;
    PyThread_release_lock(f->lock);
    Py_END_ALLOW_THREADS
    Py_RETURN_NONE;
}

// Reads the pointer without the handle's lock; it only tells whether close() has run.
PyObject* faxClosed(PyObject* self, void*)
{
    return PyBool_FromLong(reinterpret_cast<FaxObject*>(self)->fax == nullptr);
}

PyObject* faxInfo(PyObject* self, PyObject*)
{
    // Zeroed, with struct_size set to this build's size of the structure, as is done for each
    // kfx_* structure passed below.
    kfx_fax_info info{};
    info.struct_size = sizeof info;
    const Outcome out = onHandle(reinterpret_cast<FaxObject*>(self), [&](kfx_fax* fax) {
        return kfx_get_fax_info(fax, &info);
    });
    // Page 0: this call concerns the whole fax, so any exception carries None for its page.
    if (!succeeded(out, 0))
        return nullptr;
    // The station identifier is anyone's bytes: handed over as bytes.
    return Py_BuildValue("(Isy)", info.page_count, info.date, info.station_id);
}

// Each per-page method takes exactly one argument, the page number, parsed as an unsigned int.
bool parsePage(PyObject* args, unsigned& page)
{
    return PyArg_ParseTuple(args, "I", &page) != 0;
}

PyObject* faxPageInfo(PyObject* self, PyObject* args)
{
    unsigned page = 0;
    if (!parsePage(args, page))
        return nullptr;
    kfx_page_info info{};
    info.struct_size = sizeof info;
    const Outcome out = onHandle(reinterpret_cast<FaxObject*>(self), [&](kfx_fax* fax) {
        return kfx_get_page_info(fax, page, &info);
    });
    if (!succeeded(out, page))
        return nullptr;
    // N hands the two bools' new references over to the tuple. coded_bytes is cast to long long to
    // match "L".
    return Py_BuildValue("(NINLII)", PyBool_FromLong(info.fine), info.width, PyBool_FromLong(info.chunked),
                         static_cast<long long>(info.coded_bytes), info.x_dpi, info.y_dpi);
}

PyObject* faxPageDamage(PyObject* self, PyObject* args)
{
    unsigned page = 0;
    if (!parsePage(args, page))
        return nullptr;
    kfx_page_damage damage{};
    damage.struct_size = sizeof damage;
    // why is filled inside the locked body, because the damage message is kept on the handle and
    // could be replaced once the lock is released.
    std::string why;
    const Outcome out = onHandle(reinterpret_cast<FaxObject*>(self), [&](kfx_fax* fax) {
        const int status = kfx_get_page_damage(fax, page, &damage);
        // The message is read only for a damaged page; an undamaged page returns None in its
        // place.
        if (status == KFX_OK && damage.damaged) {
            try {
                why = kfx_message(fax);
            } catch (const std::bad_alloc&) {
                // A failed copy becomes a memory status, and onHandle then reads the handle's
                // message as it does for any other failure.
                return static_cast<int>(KFX_ERR_NO_MEMORY);
            }
        }
        return status;
    });
    if (!succeeded(out, page))
        return nullptr;
    // Decoded with the file system's encoding, as raiseFailure decodes its messages.
    PyObject* whyObject = damage.damaged
        ? PyUnicode_DecodeFSDefaultAndSize(why.data(), static_cast<Py_ssize_t>(why.size()))
        : Py_NewRef(Py_None);
    if (whyObject == nullptr)
        return nullptr;
    return Py_BuildValue("(IIINN)", damage.lines, damage.dropped_lines, damage.bad_codes,
                         PyBool_FromLong(damage.end_of_page), whyObject);
}

PyObject* faxDecode(PyObject* self, PyObject* args)
{
    unsigned page = 0;
    if (!parsePage(args, page))
        return nullptr;
    kfx_bitmap bm{};
    bm.struct_size = sizeof bm;
    const Outcome out = onHandle(reinterpret_cast<FaxObject*>(self), [&](kfx_fax* fax) {
        return kfx_decode_page(fax, page, &bm);
    });
    if (!succeeded(out, page))
        return nullptr;
    // Ownership of bm.bits passes to the bitmap here. If the object cannot be made, the bits are
    // given back at once, so they are freed exactly once on either path.
    auto* b = PyObject_New(BitmapObject, bitmapType);
    if (b == nullptr) {
        kfx_free(bm.bits);
        return nullptr;
    }
    b->bits = bm.bits;
    b->stride = static_cast<Py_ssize_t>(bm.stride);
    b->width = bm.width;
    b->height = bm.height;
    b->xDpi = bm.x_dpi;
    b->yDpi = bm.y_dpi;
    // shape[1] is the stride, not the width: a two-dimensional view covers the row padding too, so
    // its second extent is bytes per row.
    b->shape[0] = bm.height;
    b->shape[1] = b->stride;
    b->strides[0] = b->stride;
    b->strides[1] = 1;
    return reinterpret_cast<PyObject*>(b);
}

// The runs of a page: (changes, row_start) as bytes of native uint32, then
// width, height and resolution. Copied once into bytes, which NumPy reads
// in place.
PyObject* faxDecodeRuns(PyObject* self, PyObject* args)
{
    unsigned page = 0;
    if (!parsePage(args, page))
        return nullptr;
    kfx_runs runs{};
    runs.struct_size = sizeof runs;
    const Outcome out = onHandle(reinterpret_cast<FaxObject*>(self), [&](kfx_fax* fax) {
        return kfx_decode_page_runs(fax, page, &runs);
    });
    if (!succeeded(out, page))
        return nullptr;
    // y# copies both arrays into bytes objects. row_start has height + 1 entries, worked out in
    // size_t so the +1 cannot wrap: height 2200 gives 2201 values, which is 8804 bytes.
    PyObject* result = Py_BuildValue(
        "(y#y#IIII)", reinterpret_cast<const char*>(runs.changes),
        static_cast<Py_ssize_t>(runs.change_count * sizeof(uint32_t)), reinterpret_cast<const char*>(runs.row_start),
        static_cast<Py_ssize_t>((static_cast<std::size_t>(runs.height) + 1) * sizeof(uint32_t)), runs.width,
        runs.height, runs.x_dpi, runs.y_dpi);
    // Freed whether or not the tuple was built, since Py_BuildValue either copied the data or
    // failed and left an exception set.
    kfx_free(runs.changes);
    kfx_free(runs.row_start);
    return result;
}

// Conversion options, in the order the Python part passes them. The
// languages point into the arguments' own string, which outlives the call.
bool parseOptions(PyObject* args, const char* format, kfx_convert_options& o, Py_buffer* path)
{
    // The library's defaults are set first. The four flags are parsed into ints ("p" writes an
    // int) and copied into the structure afterwards.
    kfx_convert_options_init(&o);
    int stacked = 0, noClobber = 0, ocr = 0, autoRotate = 0;
    // With a path, the format starts with y*, which fills path first. After that, the pointer
    // order is the same in both calls and must match the format strings in faxConvertToFile and
    // faxConvertToMemory.
    const bool ok = path != nullptr
        ? PyArg_ParseTuple(args, format, path, &o.format, &o.page, &o.compression, &stacked, &o.proportions,
                           &o.whitespace_from, &o.whitespace_to, &o.scale_x_mult, &o.scale_x_div,
                           &o.scale_y_mult, &o.scale_y_div, &noClobber, &o.threads, &ocr, &autoRotate,
                           &o.languages)
        : PyArg_ParseTuple(args, format, &o.format, &o.page, &o.compression, &stacked, &o.proportions,
                           &o.whitespace_from, &o.whitespace_to, &o.scale_x_mult, &o.scale_x_div,
                           &o.scale_y_mult, &o.scale_y_div, &noClobber, &o.threads, &ocr, &autoRotate,
                           &o.languages);
    o.stacked = stacked;
    o.no_clobber = noClobber;
    o.ocr = ocr;
    o.auto_rotate = autoRotate;
    return ok;
}

PyObject* faxConvertToFile(PyObject* self, PyObject* args)
{
    kfx_convert_options o;
    Py_buffer path;
    if (!parseOptions(args, "y*iIipiIIIIIIpIppz", o, &path))
        return nullptr;
    const Outcome out = onHandle(reinterpret_cast<FaxObject*>(self), [&](kfx_fax* fax) {
        return kfx_convert_to_file(fax, &o, static_cast<const char*>(path.buf));
    });
    // Released only once the call has returned, because the library reads path.buf while it runs.
    // It is released before any exception is raised.
    PyBuffer_Release(&path);
    // Any exception names the page that the options asked for.
    if (!succeeded(out, o.page))
        return nullptr;
    Py_RETURN_NONE;
}

PyObject* faxConvertToMemory(PyObject* self, PyObject* args)
{
    kfx_convert_options o;
    if (!parseOptions(args, "iIipiIIIIIIpIppz", o, nullptr))
        return nullptr;
    unsigned char* data = nullptr;
    size_t size = 0;
    const Outcome out = onHandle(reinterpret_cast<FaxObject*>(self), [&](kfx_fax* fax) {
        return kfx_convert_to_memory(fax, &o, &data, &size);
    });
    if (!succeeded(out, o.page))
        return nullptr;
    // The library's buffer is copied into bytes and freed straight away, even when the copy fails.
    PyObject* bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data), static_cast<Py_ssize_t>(size));
    kfx_free(data);
    return bytes;
}

// Text read by the recogniser, decoded as UTF-8 (what it writes); a byte
// that is not becomes U+FFFD rather than losing the page.
PyObject* utf8Text(const char* text, std::size_t size)
{
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(size), "replace");
}

// recognise(page, languages, threads): (text, first_page, page_count,
// [(text, page, left, top, right, bottom, confidence, flags), ...]).
PyObject* faxRecognise(PyObject* self, PyObject* args)
{
    unsigned page = 0, threads = 0;
    const char* languages = nullptr;
    // languages may be None ("z" gives a null pointer).
    if (!PyArg_ParseTuple(args, "IzI", &page, &languages, &threads))
        return nullptr;
    kfx_recognise_options o;
    kfx_recognise_options_init(&o);
    o.languages = languages;
    o.threads = threads;
    kfx_page_text* text = nullptr;
    const Outcome out = onHandle(reinterpret_cast<FaxObject*>(self), [&](kfx_fax* fax) {
        return kfx_recognise_page(fax, page, &o, &text);
    });
    if (!succeeded(out, page))
        return nullptr;
    // On the first word that cannot be built, Py_CLEAR drops the list, along with the words
    // already in it, and the null list ends the loop.
    PyObject* words = PyList_New(static_cast<Py_ssize_t>(text->word_count));
    for (std::size_t i = 0; words != nullptr && i < text->word_count; ++i) {
        const kfx_word& w = text->words[i];
        PyObject* wordText = utf8Text(w.text, std::strlen(w.text));
        PyObject* word = wordText != nullptr
            ? Py_BuildValue("(NIIIIIII)", wordText, w.page, w.left, w.top, w.right, w.bottom, w.confidence, w.flags)
            : nullptr;
        if (word == nullptr)
            Py_CLEAR(words);
        else
            PyList_SET_ITEM(words, static_cast<Py_ssize_t>(i), word);
    }
    // The page text is decoded only once every word is in the list.
    PyObject* all = words != nullptr ? utf8Text(text->text, text->text_size) : nullptr;
    PyObject* result = all != nullptr ? Py_BuildValue("(NIIN)", all, text->first_page, text->page_count, words)
                                      : nullptr;
    if (result == nullptr) {
        Py_XDECREF(all);
        Py_XDECREF(words);
    }
    // The library's text is freed only after every string has been copied out of it.
    kfx_free_page_text(text);
    return result;
}

// orientation(page): the clockwise turn found, or None when unknown.
PyObject* faxOrientation(PyObject* self, PyObject* args)
{
    unsigned page = 0;
    if (!parsePage(args, page))
        return nullptr;
    // Starts as unknown, so it stays unknown if the library leaves it untouched; unknown is
    // returned as None.
    int degrees = KFX_ORIENTATION_UNKNOWN;
    const Outcome out = onHandle(reinterpret_cast<FaxObject*>(self), [&](kfx_fax* fax) {
        return kfx_page_orientation(fax, page, &degrees);
    });
    if (!succeeded(out, page))
        return nullptr;
    if (degrees == KFX_ORIENTATION_UNKNOWN)
        Py_RETURN_NONE;
    return PyLong_FromLong(degrees);
}

// Each entry except close reaches the library through onHandle, under the handle's lock.
PyMethodDef faxMethods[] = {
    {"close", faxClose, METH_NOARGS, "Ends the handle; later calls raise ValueError."},
    {"info", faxInfo, METH_NOARGS, "(page_count, date, station_id bytes)"},
    {"page_info", faxPageInfo, METH_VARARGS, "page_info(n) -> (fine, width, chunked, coded_bytes, x_dpi, y_dpi)"},
    {"page_damage", faxPageDamage, METH_VARARGS,
     "page_damage(n) -> (lines, dropped_lines, bad_codes, end_of_page, damage message or None)"},
    {"decode", faxDecode, METH_VARARGS, "decode(n) -> _Bitmap"},
    {"decode_runs", faxDecodeRuns, METH_VARARGS,
     "decode_runs(n) -> (changes, row_start as uint32 bytes, width, height, x_dpi, y_dpi)"},
    {"convert_to_file", faxConvertToFile, METH_VARARGS, "convert_to_file(path, options...)"},
    {"convert_to_memory", faxConvertToMemory, METH_VARARGS, "convert_to_memory(options...) -> bytes"},
    {"recognise", faxRecognise, METH_VARARGS,
     "recognise(page or 0, languages or None, threads) -> (text, first_page, page_count, "
     "[(text, page, left, top, right, bottom, confidence, flags)])"},
    {"orientation", faxOrientation, METH_VARARGS, "orientation(page) -> clockwise degrees, or None"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef faxGetSet[] = {
    {"closed", faxClosed, nullptr, "True once closed", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// There is no tp_new slot, and instantiation is disallowed, so a _Fax only ever comes from
// openWith with its handle and lock set.
PyType_Slot faxSlots[] = {
    {Py_tp_doc, const_cast<char*>("An open fax handle (kfx_fax); see kestrixfax.Fax.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(faxDealloc)},
    {Py_tp_methods, faxMethods},
    {Py_tp_getset, faxGetSet},
    {0, nullptr},
};

PyType_Spec faxSpec = {
    "kestrixfax._kestrixfax._Fax",
    sizeof(FaxObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    faxSlots,
};

// Wraps a handle an open function made, or raises its failure.
template <class Open>
PyObject* openWith(Open open)
{
    // The lock is made before opening, so a failed allocation never leaves a freshly opened handle
    // to close again.
    PyThread_type_lock lock = PyThread_allocate_lock();
    if (lock == nullptr)
        return PyErr_NoMemory();
    kfx_fax* fax = nullptr;
    int status = KFX_OK;
    std::string message;
    Py_BEGIN_ALLOW_THREADS
    status = open(&fax);
    if (status != KFX_OK) {
        try {
            // Per thread: this thread's open, read on the same thread.
            message = kfx_message(nullptr);
        } catch (const std::bad_alloc&) {
            status = KFX_ERR_NO_MEMORY;
        }
    }
    Py_END_ALLOW_THREADS
    if (status != KFX_OK) {
        PyThread_free_lock(lock);
        // The same rule as in succeeded: a memory failure with an empty message raises
        // MemoryError.
        if (message.empty() && status == KFX_ERR_NO_MEMORY)
            return PyErr_NoMemory();
        return raiseFailure(status, message, 0);
    }
    // If the object cannot be made, both the just-opened handle and the lock are released before
    // the exception propagates.
    auto* f = PyObject_New(FaxObject, faxType);
    if (f == nullptr) {
        kfx_close(fax);
        PyThread_free_lock(lock);
        return nullptr;
    }
    f->fax = fax;
    f->lock = lock;
    return reinterpret_cast<PyObject*>(f);
}

PyObject* openPath(PyObject*, PyObject* args)
{
    // The path is a bytes-like object ("y*"), and it stays exported until the open has returned.
    Py_buffer path;
    if (!PyArg_ParseTuple(args, "y*", &path))
        return nullptr;
    PyObject* result = openWith([&](kfx_fax** fax) {
        return kfx_open_path(fax, static_cast<const char*>(path.buf));
    });
    PyBuffer_Release(&path);
    return result;
}

PyObject* openFd(PyObject*, PyObject* args)
{
    int fd = -1;
    const char* name = nullptr;
    Py_ssize_t nameSize = 0;
    if (!PyArg_ParseTuple(args, "iz#", &fd, &name, &nameSize))
        return nullptr;
    // The name is copied while the interpreter's lock is held, so the open does not read the
    // argument's memory once that lock is released. held is used only when a name was given, so
    // None still reaches the library as a null pointer.
    std::string held = name != nullptr ? std::string(name, static_cast<std::size_t>(nameSize)) : std::string();
    const bool named = name != nullptr;
    return openWith([&](kfx_fax** fax) { return kfx_open_fd(fax, fd, named ? held.c_str() : nullptr); });
}

PyObject* openMemory(PyObject*, PyObject* args)
{
    Py_buffer data;
    const char* name = nullptr;
    Py_ssize_t nameSize = 0;
    if (!PyArg_ParseTuple(args, "y*z#", &data, &name, &nameSize))
        return nullptr;
    std::string held = name != nullptr ? std::string(name, static_cast<std::size_t>(nameSize)) : std::string();
    const bool named = name != nullptr;
    // The buffer stays exported (so unresizable) while the library copies it.
    PyObject* result = openWith([&](kfx_fax** fax) {
        return kfx_open_memory(fax, data.buf, static_cast<size_t>(data.len), named ? held.c_str() : nullptr);
    });
    // Released only after openWith has returned, once the library has finished with the data.
    PyBuffer_Release(&data);
    return result;
}

PyObject* strerror(PyObject*, PyObject* args)
{
    int code = 0;
    if (!PyArg_ParseTuple(args, "i", &code))
        return nullptr;
    return PyUnicode_FromString(kfx_strerror(code));
}

PyObject* version(PyObject*, PyObject*)
{
    // VERSION_NUMBER, added at init, is the header's number fixed at build time. This call asks
    // the library loaded at run time, so the two can be compared.
    return Py_BuildValue("(is)", kfx_version(), kfx_version_string());
}

PyObject* setErrorFactory(PyObject*, PyObject* factory)
{
    if (!PyCallable_Check(factory)) {
        PyErr_SetString(PyExc_TypeError, "the error factory must be callable");
        return nullptr;
    }
    // Stores a new reference to the new factory and drops the old one, if any; a later call
    // replaces it again.
    Py_XSETREF(errorFactory, Py_NewRef(factory));
    Py_RETURN_NONE;
}

PyMethodDef moduleMethods[] = {
    {"open_path", openPath, METH_VARARGS, "open_path(path bytes) -> _Fax"},
    {"open_fd", openFd, METH_VARARGS, "open_fd(fd, name or None) -> _Fax (the descriptor is duplicated)"},
    {"open_memory", openMemory, METH_VARARGS, "open_memory(buffer, name or None) -> _Fax (the bytes are copied)"},
    {"strerror", strerror, METH_VARARGS, "strerror(code) -> the status code's short description"},
    {"version", version, METH_NOARGS, "(number, text) of the library loaded"},
    {"_set_error_factory", setErrorFactory, METH_O, "sets the callable that makes exceptions"},
    {nullptr, nullptr, 0, nullptr},
};

// -1: the module keeps no per-module state, and the types and the factory live in the globals
// above.
PyModuleDef moduleDef = {
    PyModuleDef_HEAD_INIT,
    "kestrixfax._kestrixfax",
    "The C interface of libkestrixfax; use the kestrixfax package, not this.",
    -1,
    moduleMethods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

bool addInt(PyObject* module, const char* name, long value)
{
    return PyModule_AddIntConstant(module, name, value) == 0;
}

} // namespace

// The types are created after the module. On any failure the module is released and the import
// fails. PyModule_AddObjectRef leaves the globals' own references in place, so faxType and
// bitmapType stay usable.
PyMODINIT_FUNC PyInit__kestrixfax(void)
{
    PyObject* module = PyModule_Create(&moduleDef);
    if (module == nullptr)
        return nullptr;
    faxType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&faxSpec));
    bitmapType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&bitmapSpec));
    if (faxType == nullptr || bitmapType == nullptr ||
        PyModule_AddObjectRef(module, "_Fax", reinterpret_cast<PyObject*>(faxType)) < 0 ||
        PyModule_AddObjectRef(module, "_Bitmap", reinterpret_cast<PyObject*>(bitmapType)) < 0 ||
        !addInt(module, "VERSION_NUMBER", KFX_VERSION_NUMBER) ||
        !addInt(module, "FORMAT_PDF", KFX_FORMAT_PDF) || !addInt(module, "FORMAT_TIFF", KFX_FORMAT_TIFF) ||
        !addInt(module, "FORMAT_FAX_TIFF", KFX_FORMAT_FAX_TIFF) || !addInt(module, "FORMAT_BMP", KFX_FORMAT_BMP) ||
        !addInt(module, "FORMAT_PCX", KFX_FORMAT_PCX) || !addInt(module, "FORMAT_PNG", KFX_FORMAT_PNG) ||
        !addInt(module, "FORMAT_DCX", KFX_FORMAT_DCX)) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
