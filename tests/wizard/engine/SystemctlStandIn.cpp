#include "SystemctlStandIn.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& APath)
{
    // An absent file reads as empty text, as before the script has run.
    std::ifstream In(APath);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

} // namespace

TSystemctlStandIn::TSystemctlStandIn()
{
    const auto Script = fs::path(FFolder.Path()) / "systemctl";
    std::ofstream(Script) << R"(#!/bin/sh
dir=$(dirname "$0")
echo "$*" >> "$dir/calls"
case "$1" in
show)
  [ -f "$dir/denied" ] && { echo "Access denied" >&2; exit 1; }
  if [ -f "$dir/installed" ]; then load=loaded; else load=not-found; fi
  state=$(cat "$dir/state" 2>/dev/null || echo inactive)
  if [ "$state" = activating ]; then
    left=$(cat "$dir/pending")
    if [ "$left" -le 0 ]; then state=$(cat "$dir/final"); echo "$state" > "$dir/state"
    else echo $((left - 1)) > "$dir/pending"; fi
  fi
  printf 'LoadState=%s\nActiveState=%s\n' "$load" "$state" ;;
start)
  [ -f "$dir/installed" ] || exit 5
  [ -f "$dir/refused" ] && exit 1
  echo activating > "$dir/state" ;;
enable)
  [ -f "$dir/installed" ] || exit 1
  touch "$dir/enabled" ;;
esac
)";
    // owner_all replaces all permission bits, leaving the script readable, writable and executable
    // by its owner only.
    fs::permissions(Script, fs::perms::owner_all);
    StartsAs(0, "active");
}

std::string TSystemctlStandIn::Program() const
{
    return (fs::path(FFolder.Path()) / "systemctl").string();
}

void TSystemctlStandIn::Write(const std::string& AName, const std::string& AText) const
{
    // Each file gets a trailing newline so the script's cat and -le tests read one line.
    std::ofstream(fs::path(FFolder.Path()) / AName) << AText << "\n";
}

void TSystemctlStandIn::SetInstalled(bool AInstalled)
{
    // The script only tests whether "installed" exists, so its content stays empty.
    if (AInstalled)
        Write("installed", "");
    else
        fs::remove(fs::path(FFolder.Path()) / "installed");
}

void TSystemctlStandIn::SetState(const std::string& AState)
{
    Write("state", AState);
}

void TSystemctlStandIn::StartsAs(int APendingQueries, const std::string& AFinalState)
{
    Write("pending", std::to_string(APendingQueries));
    Write("final", AFinalState);
}

void TSystemctlStandIn::DenyQueries()
{
    Write("denied", "");
}

void TSystemctlStandIn::RefuseStart()
{
    Write("refused", "");
}

std::vector<std::string> TSystemctlStandIn::Calls() const
{
    std::vector<std::string> Result;
    // One entry per run, each holding that run's space-joined arguments.
    std::istringstream Lines(ReadFile(fs::path(FFolder.Path()) / "calls"));
    for (std::string Line; std::getline(Lines, Line);)
        Result.push_back(Line);
    return Result;
}

bool TSystemctlStandIn::Enabled() const
{
    return fs::exists(fs::path(FFolder.Path()) / "enabled");
}
