/*
 * Builds the fallback command line by cutting the registered command at its placeholder and
 * appending the target.
 */
#include "open_command.h"

namespace tollimer {

std::optional<Text> ComposeOpenCommand(const Text& registeredCommand, const Text& target) {
  Text program = registeredCommand;
  const std::int32_t quoted = FindText(registeredCommand, "\"%1\"");
  if (quoted > 0) {
    // Positions count from 1: in "a.exe" "%1" the match is at 9, so 8 bytes stay.
    program = TextMid(registeredCommand, 1, quoted - 1);
  } else {
    const std::size_t bare = registeredCommand.view().find("%1");
    if (bare != std::string_view::npos) program = Text(registeredCommand.view().substr(0, bare));
  }
  Text command = TextConcat({program, " ", target});
  if (TextLength(command) >= kOpenCommandBufferSize) return std::nullopt;
  return command;
}

}  // namespace tollimer
