/*
 * Walks the arguments once from index 0, so argv[0] is read as a word like the others. The views
 * given to the visitor point into argv and live only as long as it does.
 */
#include "services/text/command_words.h"

namespace sg {

std::string readCommandWords(int argc, const char* const* argv, const CommandGrammar& grammar,
                             const std::function<std::string(const CommandWord&)>& visit) {
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    CommandWord word{WordKind::Operand, arg, {}};
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      bool flag = false;
      // A flag must equal the whole word, so "--ortho=1" goes on to the option test.
      for (const auto& [name, set] : grammar.flags) {
        if (name == arg) {
          *set = true;
          flag = true;
        }
      }
      if (flag) continue;
      const std::size_t equals = arg.find('=');
      word.kind = WordKind::Option;
      word.text = arg.substr(0, equals);
      if (!grammar.takesValue(word.text)) return "unknown option '" + std::string(arg) + "'";
      if (equals != std::string_view::npos) {
        word.value = arg.substr(equals + 1);
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like, even "--"; ++i keeps the loop from
        // reading it again.
        word.value = argv[++i];
      } else {
        return std::string(word.text) + " needs a value";
      }
    }
    if (std::string error = visit(word); !error.empty()) return error;
  }
  return {};
}

}  // namespace sg
