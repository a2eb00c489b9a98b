// Command-line splitting, the parameters of the modes and the COMSPEC test of the driver; no
// Windows calls.
#include <string.h>

#include "driver.h"

int IsLegacyShell(const char* comSpec) {
  size_t length = strlen(comSpec);
  return length >= 4 && EqualsIgnoringCase(comSpec + length - 4, ".com");
}

int SplitCommandLineText(char* line, const char* moduleName, int maxTokens, char** slots, char** rest) {
  if (maxTokens > 0) slots[0] = const_cast<char*>(moduleName);
  size_t moduleLength = strlen(moduleName);
  // An unquoted program path with blanks is still one token when it reads exactly as the module.
  bool modulePrefix = moduleLength > 0 && strncmp(line, moduleName, moduleLength) == 0;

  char* p = line;
  int count = 0;
  while (count < maxTokens) {
    while (*p == ' ') p++;
    if (*p == '\0') break;
    char terminator = ' ';
    bool firstBelongs = true;
    if (count == 0 && modulePrefix && p == line) {
      p += moduleLength;  // the token runs on to the first blank after the module path
      firstBelongs = false;
    } else if (*p == '"') {
      p++;
      terminator = '"';
    }
    if (count != 0) slots[count] = p;
    count++;
    // The first character always belongs to the token (a quote right after the opening one too).
    if (firstBelongs && *p != '\0') p++;
    while (*p != '\0' && *p != terminator) p++;
    if (*p != '\0') *p++ = '\0';
  }
  if (rest) *rest = p;
  return count;
}

namespace {

void Refuse(RunOptions* options, int refusal, const char* parameter) {
  if (options->Refusal != CommandLineSound) return;  // the first fault is the one told
  options->Refusal = refusal;
  options->Refused = parameter;
}

// A folder or file: given, not empty, and no longer than a path buffer holds.
int PathValue(RunOptions* options, const char* parameter, const char* value) {
  if (!value || value[0] == '\0') {
    Refuse(options, MissingValue, parameter);
    return 0;
  }
  if (strlen(value) >= PathBufferSize) {
    Refuse(options, ValueTooLong, parameter);
    return 0;
  }
  return 1;
}

void TakeLog(RunOptions* options, const char* parameter, const char* value) {
  if (options->LogFile) {
    Refuse(options, RepeatedParameter, parameter);
    return;
  }
  if (PathValue(options, parameter, value)) options->LogFile = value;
}

// /examples=LIST: ide, vc, bc, wat separated by commas (blanks around them ignored), or none.
// The list is read from a copy: the parameter itself stays whole for the refusal.
void TakeExamples(RunOptions* options, const char* parameter, const char* value) {
  if (!value || value[0] == '\0') return Refuse(options, MissingValue, parameter);
  char list[PathBufferSize];
  if (!CopyText(list, sizeof list, value)) return Refuse(options, UnknownValue, parameter);
  options->Choices.ExamplesGiven = 1;
  options->Choices.Examples = 0;
  char* item = list;
  for (;;) {
    char* end = strchr(item, ',');
    if (end) *end = '\0';
    while (*item == ' ') item++;
    for (char* back = item + strlen(item); back > item && back[-1] == ' ';) *--back = '\0';
    int found = -1;
    for (int set = 0; set < ExampleSetCount; set++)
      if (ExampleSets[set].OptionName && EqualsIgnoringCase(item, ExampleSets[set].OptionName)) found = set;
    if (found < 0) {
      // "none" stands alone.
      if (!(EqualsIgnoringCase(item, "none") && item == list + strspn(list, " ") && !end))
        return Refuse(options, UnknownValue, parameter);
    } else if (options->Choices.Examples & (1 << found)) {
      return Refuse(options, RepeatedParameter, parameter);
    } else {
      options->Choices.Examples |= 1 << found;
    }
    if (!end) return;
    item = end + 1;
  }
}

void ParseSilent(char* cursor, RunOptions* options) {
  int seen[5] = {0, 0, 0, 0, 0};
  static const char* const Names[] = {"dir", "menu", "examples", "replace", "log"};
  for (char* parameter; (parameter = NextParameter(&cursor)) != nullptr;) {
    const char* value = nullptr;
    int which = -1;
    for (int i = 0; i < 5 && which < 0; i++)
      if (IsNamedParameter(parameter, Names[i], &value)) which = i;
    if (which < 0) {
      Refuse(options, IsNamedParameter(parameter, "silent", &value) ? RepeatedParameter : UnknownParameter, parameter);
      continue;
    }
    if (which == 4) {
      TakeLog(options, parameter, value);
      continue;
    }
    if (seen[which]++) {
      Refuse(options, RepeatedParameter, parameter);
      continue;
    }
    switch (which) {
      case 0:
        if (PathValue(options, parameter, value)) options->Choices.InstallDir = value;
        break;
      case 1:
        if (PathValue(options, parameter, value)) options->Choices.MenuDir = value;
        break;
      case 2:
        TakeExamples(options, parameter, value);
        break;
      case 3:
        if (!value || value[0] == '\0')
          Refuse(options, MissingValue, parameter);
        else if (EqualsIgnoringCase(value, "all"))
          options->ReplaceAll = 1;
        else if (!EqualsIgnoringCase(value, "no"))
          Refuse(options, UnknownValue, parameter);
        break;
    }
  }
}

// After /quick and in the interactive run: /log=FILE; any other parameter is ignored after
// /quick and refused in the interactive run.
void ParseLogOnly(char* cursor, RunOptions* options, bool othersRefused) {
  for (char* parameter; (parameter = NextParameter(&cursor)) != nullptr;) {
    const char* value = nullptr;
    if (IsNamedParameter(parameter, "log", &value) && value)
      TakeLog(options, parameter, value);
    else if (othersRefused)
      Refuse(options, UnknownParameter, parameter);
  }
}

}  // namespace

void ParseCommandLine(const char* line, const char* moduleName, RunOptions* options) {
  options->Mode = InteractiveRun;
  options->Refusal = CommandLineSound;
  options->Refused = nullptr;
  options->LogFile = nullptr;
  options->ReplaceAll = 0;
  options->Choices = UnattendedChoices{nullptr, nullptr, 0, 0};
  size_t length = strlen(line);
  if (length >= sizeof options->Text) length = sizeof options->Text - 1;
  memcpy(options->Text, line, length);
  options->Text[length] = '\0';

  // The mode: the first parameter as the splitting rule takes it, which leaves the text behind it
  // untouched for the parameters that follow.
  char* slots[2] = {nullptr, nullptr};
  char* rest = nullptr;
  int count = SplitCommandLineText(options->Text, moduleName, 2, slots, &rest);
  if (count > 1 && EqualsIgnoringCase(slots[1], "/quick")) {
    options->Mode = QuickRun;
    ParseLogOnly(rest, options, false);
  } else if (count > 1 && EqualsIgnoringCase(slots[1], "/silent")) {
    options->Mode = SilentRun;
    ParseSilent(rest, options);
  } else if (count > 1) {
    // The interactive run's parameters are read anew from behind the program token.
    memcpy(options->Text, line, length);
    options->Text[length] = '\0';
    SplitCommandLineText(options->Text, moduleName, 1, slots, &rest);
    ParseLogOnly(rest, options, true);
  }
}

const char* RefusalText(int refusal) {
  switch (refusal) {
    case CommandLineSound:
      return "none";
    case UnknownParameter:
      return "unknown parameter";
    case MissingValue:
      return "missing value";
    case UnknownValue:
      return "unknown value";
    case RepeatedParameter:
      return "repeated parameter";
    case ValueTooLong:
      return "value longer than 259 characters";
  }
  return "?";
}
