#include "app/tcl_interp.h"

#include <tk.h>

#include <cstdio>
#include <exception>
#include <mutex>

#include "common/error.h"

namespace vyn::app {

Word::Word(std::string_view text)
    : obj_(Tcl_NewStringObj(text.data(), static_cast<int>(text.size()))) {
    Tcl_IncrRefCount(obj_);
}
Word::Word(int value) : obj_(Tcl_NewIntObj(value)) { Tcl_IncrRefCount(obj_); }
Word::Word(long long value) : obj_(Tcl_NewWideIntObj(value)) { Tcl_IncrRefCount(obj_); }
Word::Word(double value) : obj_(Tcl_NewDoubleObj(value)) { Tcl_IncrRefCount(obj_); }
Word::Word(Tcl_Obj* obj) : obj_(obj) { Tcl_IncrRefCount(obj_); }
Word::Word(const Word& other) : obj_(other.obj_) { Tcl_IncrRefCount(obj_); }
Word& Word::operator=(const Word& other) {
    Tcl_IncrRefCount(other.obj_);
    Tcl_DecrRefCount(obj_);
    obj_ = other.obj_;
    return *this;
}
Word::~Word() { Tcl_DecrRefCount(obj_); }

Word tcl_list(std::initializer_list<Word> items) {
    std::vector<Tcl_Obj*> objs;
    objs.reserve(items.size());
    for (const Word& w : items) objs.push_back(w.obj());
    return Word(Tcl_NewListObj(static_cast<int>(objs.size()), objs.data()));
}

std::string to_string(Tcl_Obj* obj) {
    int len = 0;
    const char* s = Tcl_GetStringFromObj(obj, &len);
    return std::string(s, static_cast<size_t>(len));
}

namespace {

std::string result_text(Tcl_Interp* interp) { return to_string(Tcl_GetObjResult(interp)); }

int run_handler(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* handler = static_cast<Interp::Handler*>(data);
    try {
        std::string result = (*handler)(std::span<Tcl_Obj* const>(objv + 1, static_cast<size_t>(objc - 1)));
        Tcl_SetObjResult(interp, Tcl_NewStringObj(result.data(), static_cast<int>(result.size())));
        return TCL_OK;
    } catch (const std::exception& e) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
    } catch (...) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("unknown failure", -1));
    }
    return TCL_ERROR;
}

void delete_handler(ClientData data) { delete static_cast<Interp::Handler*>(data); }

}  // namespace

Interp::Interp() {
    static std::once_flag found;
    std::call_once(found, [] { Tcl_FindExecutable(nullptr); });
    interp_ = Tcl_CreateInterp();
    if (Tcl_Init(interp_) != TCL_OK) {
        std::string msg = "Tcl_Init: " + result_text(interp_);
        Tcl_DeleteInterp(interp_);
        throw Error(msg);
    }
    // Without this, under LANG=C the dialogs hand back mangled file names.
    Tcl_SetSystemEncoding(interp_, "utf-8");
    if (Tk_Init(interp_) != TCL_OK) {
        std::string msg = "Tk_Init: " + result_text(interp_);
        Tcl_DeleteInterp(interp_);
        throw Error(msg);
    }
    // "send" would let any other client of the display run commands here.
    eval({"rename", "send", ""});
    // Tk's default background-error handler opens a modal dialog, which
    // would hang a headless run; the error output is where failures go.
    create_command("::vyn_background_error", [](std::span<Tcl_Obj* const> args) -> std::string {
        if (!args.empty()) std::fprintf(stderr, "%s\n", to_string(args[0]).c_str());
        std::fflush(stderr);
        return {};
    });
    eval({"interp", "bgerror", "", "::vyn_background_error"});
}

Interp::~Interp() { Tcl_DeleteInterp(interp_); }

std::string Interp::eval(std::initializer_list<Word> words) {
    return eval(std::span<const Word>(words.begin(), words.size()));
}

std::string Interp::eval(std::span<const Word> words) {
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const Word& w : words) objv.push_back(w.obj());
    // Keep the interpreter alive across a command that might delete it
    // (destroying the main window).
    Tcl_Preserve(interp_);
    int rc = Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
    std::string result = result_text(interp_);
    Tcl_Release(interp_);
    if (rc != TCL_OK) throw Error(result);
    return result;
}

std::string Interp::eval_script(const std::string& script) {
    int rc = Tcl_EvalEx(interp_, script.data(), static_cast<int>(script.size()), TCL_EVAL_GLOBAL);
    std::string result = result_text(interp_);
    if (rc != TCL_OK) throw Error(result);
    return result;
}

void Interp::set_var(const std::string& name, std::string_view value) {
    Word v(value);
    if (!Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, v.obj(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
        throw Error(result_text(interp_));
}

std::string Interp::get_var(const std::string& name) const {
    Tcl_Obj* v = Tcl_GetVar2Ex(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    if (!v) throw Error(result_text(interp_));
    return to_string(v);
}

void Interp::create_command(const std::string& name, Handler handler) {
    Tcl_CreateObjCommand(interp_, name.c_str(), run_handler, new Handler(std::move(handler)), delete_handler);
}

}  // namespace vyn::app
