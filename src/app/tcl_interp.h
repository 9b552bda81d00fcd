// A thin C++ face for one Tcl interpreter with Tk loaded. Commands are built
// as word lists and run with Tcl_EvalObjv, so texts and paths (Japanese,
// spaces, braces, "$") reach the widget commands as single words and need no
// quoting. C++ handlers become Tcl commands; an exception never crosses the
// C boundary: it turns into a Tcl error, which Tk's background-error handler
// (installed here) writes to the error output.
//
// The interpreter and every Tcl_Obj belong to the thread that created them.
#pragma once

#include <tcl.h>

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vyn::app {

// One word of a command: an owned reference to a Tcl_Obj.
class Word {
public:
    Word(std::string_view text);
    Word(const char* text) : Word(std::string_view(text)) {}
    Word(const std::string& text) : Word(std::string_view(text)) {}
    Word(int value);
    Word(long long value);
    Word(double value);
    explicit Word(Tcl_Obj* obj);  // takes a new reference
    Word(const Word& other);
    Word& operator=(const Word& other);
    ~Word();

    Tcl_Obj* obj() const { return obj_; }

private:
    Tcl_Obj* obj_;
};

// A Tcl list of the given words (fonts, padding pairs, filter tables).
Word tcl_list(std::initializer_list<Word> items);

class Interp {
public:
    // Creates the interpreter, loads Tcl's library, switches the system
    // encoding to UTF-8 (file names from the dialogs) and loads Tk.
    Interp();
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    Tcl_Interp* raw() const { return interp_; }

    // Runs one command given as words; returns its result text, throws
    // vyn::Error with the interpreter's message on failure.
    std::string eval(std::initializer_list<Word> words);
    std::string eval(std::span<const Word> words);
    // Runs a script. Only for tests and fixed scripts without outside text.
    std::string eval_script(const std::string& script);

    void set_var(const std::string& name, std::string_view value);
    std::string get_var(const std::string& name) const;

    // A handler gets the words after the command name and returns the
    // command's result text.
    using Handler = std::function<std::string(std::span<Tcl_Obj* const> args)>;
    void create_command(const std::string& name, Handler handler);

private:
    Tcl_Interp* interp_;
};

std::string to_string(Tcl_Obj* obj);

}  // namespace vyn::app
