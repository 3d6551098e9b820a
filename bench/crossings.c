/* A probe of what one crossing between the interpreter and an extension
 * costs: getters that return None, a str kept by the instance, or a new str
 * each call, and a loop that only makes str objects in C. Built and timed
 * by crossing_bench.py; it is no part of the kalvorn_py module. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <string.h>

static const char ascii_text[] = "40702810123456789012";
static const char cyrillic_text[] = "ООО \"Северный ветер\" г. Москва";

/* The kind of thread-local counter an entry guard keeps; in a shared
 * object it takes the general-dynamic model unless told otherwise. */
static _Thread_local int depth;

typedef struct {
    PyObject_HEAD
    PyObject *kept;
} Probe;

static PyObject *get_none(PyObject *self, void *closure) {
    (void)self;
    (void)closure;
    Py_RETURN_NONE;
}

static PyObject *get_none_tls(PyObject *self, void *closure) {
    (void)self;
    (void)closure;
    ++depth;
    PyObject *result = Py_None;
    Py_INCREF(result);
    if (depth > 1000) result = NULL; /* keeps the counter live */
    --depth;
    return result;
}

static PyObject *get_kept(PyObject *self, void *closure) {
    (void)closure;
    PyObject *kept = ((Probe *)self)->kept;
    Py_INCREF(kept);
    return kept;
}

static PyObject *get_new_ascii(PyObject *self, void *closure) {
    (void)self;
    (void)closure;
    return PyUnicode_FromStringAndSize(ascii_text, sizeof ascii_text - 1);
}

static PyObject *get_new_cyrillic(PyObject *self, void *closure) {
    (void)self;
    (void)closure;
    return PyUnicode_FromStringAndSize(cyrillic_text, sizeof cyrillic_text - 1);
}

/* The same texts made another way: an ASCII str filled in place, a
 * Cyrillic one from its UCS-2 code units. */
static PyObject *new_ascii_in_place(void) {
    PyObject *s = PyUnicode_New(sizeof ascii_text - 1, 127);
    if (s) memcpy(PyUnicode_DATA(s), ascii_text, sizeof ascii_text - 1);
    return s;
}

static Py_UCS2 cyrillic_ucs2[64];
static Py_ssize_t cyrillic_units;

static PyObject *new_cyrillic_ucs2(void) {
    return PyUnicode_FromKindAndData(PyUnicode_2BYTE_KIND, cyrillic_ucs2, cyrillic_units);
}

static PyObject *new_cyrillic_in_place(void) {
    PyObject *s = PyUnicode_New(cyrillic_units, 0x44f);
    if (s) memcpy(PyUnicode_2BYTE_DATA(s), cyrillic_ucs2, (size_t)cyrillic_units * sizeof(Py_UCS2));
    return s;
}

static PyObject *get_new_cyrillic_in_place(PyObject *self, void *closure) {
    (void)self;
    (void)closure;
    return new_cyrillic_in_place();
}

static PyObject *get_new_ascii_in_place(PyObject *self, void *closure) {
    (void)self;
    (void)closure;
    return new_ascii_in_place();
}

static PyObject *get_new_cyrillic_ucs2(PyObject *self, void *closure) {
    (void)self;
    (void)closure;
    return new_cyrillic_ucs2();
}

static void probe_dealloc(PyObject *self) {
    Py_XDECREF(((Probe *)self)->kept);
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

static PyGetSetDef probe_getset[] = {
    {"none", get_none, NULL, NULL, NULL},
    {"none_tls", get_none_tls, NULL, NULL, NULL},
    {"kept", get_kept, NULL, NULL, NULL},
    {"new_ascii", get_new_ascii, NULL, NULL, NULL},
    {"new_cyrillic", get_new_cyrillic, NULL, NULL, NULL},
    {"new_ascii_in_place", get_new_ascii_in_place, NULL, NULL, NULL},
    {"new_cyrillic_ucs2", get_new_cyrillic_ucs2, NULL, NULL, NULL},
    {"new_cyrillic_in_place", get_new_cyrillic_in_place, NULL, NULL, NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

static PyType_Slot probe_slots[] = {
    {Py_tp_dealloc, (void *)probe_dealloc},
    {Py_tp_getset, probe_getset},
    {0, NULL},
};

static PyType_Spec probe_spec = {"crossings.Probe", sizeof(Probe), 0, Py_TPFLAGS_DEFAULT, probe_slots};

static PyObject *probe_type;

/* probe() -> a new Probe holding a str of its own. */
static PyObject *make_probe(PyObject *module, PyObject *unused) {
    (void)module;
    (void)unused;
    PyObject *self = PyType_GenericAlloc((PyTypeObject *)probe_type, 0);
    if (!self) return NULL;
    ((Probe *)self)->kept = PyUnicode_FromStringAndSize(cyrillic_text, sizeof cyrillic_text - 1);
    if (!((Probe *)self)->kept) {
        Py_DECREF(self);
        return NULL;
    }
    return self;
}

/* make_strs(n, how) -> None, after making and dropping n str in C: how 0
 * and 1 from UTF-8 (ASCII, Cyrillic), 2 ASCII filled in place, 3 Cyrillic
 * from UCS-2, 4 Cyrillic filled in place. */
static PyObject *make_strs(PyObject *module, PyObject *args) {
    (void)module;
    Py_ssize_t n;
    int how;
    if (!PyArg_ParseTuple(args, "ni", &n, &how)) return NULL;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *s;
        switch (how) {
            case 0: s = PyUnicode_FromStringAndSize(ascii_text, sizeof ascii_text - 1); break;
            case 1: s = PyUnicode_FromStringAndSize(cyrillic_text, sizeof cyrillic_text - 1); break;
            case 2: s = new_ascii_in_place(); break;
            case 3: s = new_cyrillic_ucs2(); break;
            default: s = new_cyrillic_in_place(); break;
        }
        if (!s) return NULL;
        Py_DECREF(s);
    }
    Py_RETURN_NONE;
}

/* make_list(n, cyrillic) -> a list of n new str made in C. */
static PyObject *make_list(PyObject *module, PyObject *args) {
    (void)module;
    Py_ssize_t n;
    int cyrillic;
    if (!PyArg_ParseTuple(args, "np", &n, &cyrillic)) return NULL;
    const char *text = cyrillic ? cyrillic_text : ascii_text;
    const Py_ssize_t size = cyrillic ? (Py_ssize_t)sizeof cyrillic_text - 1 : (Py_ssize_t)sizeof ascii_text - 1;
    PyObject *list = PyList_New(n);
    if (!list) return NULL;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *s = PyUnicode_FromStringAndSize(text, size);
        if (!s) {
            Py_DECREF(list);
            return NULL;
        }
        PyList_SET_ITEM(list, i, s);
    }
    return list;
}

static PyMethodDef methods[] = {
    {"probe", make_probe, METH_NOARGS, NULL},
    {"make_strs", make_strs, METH_VARARGS, NULL},
    {"make_list", make_list, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_kalvorn_crossings", NULL, -1, methods,
                                        NULL, NULL, NULL, NULL};

PyMODINIT_FUNC PyInit__kalvorn_crossings(void) {
    PyObject *text = PyUnicode_FromStringAndSize(cyrillic_text, sizeof cyrillic_text - 1);
    if (!text) return NULL;
    cyrillic_units = PyUnicode_GetLength(text);
    for (Py_ssize_t i = 0; i < cyrillic_units && i < 64; ++i) cyrillic_ucs2[i] = (Py_UCS2)PyUnicode_ReadChar(text, i);
    Py_DECREF(text);
    probe_type = PyType_FromSpec(&probe_spec);
    if (!probe_type) return NULL;
    return PyModule_Create(&module_def);
}
