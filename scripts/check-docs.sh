#!/usr/bin/env bash
# Fails when a code name that a document writes in backticks is not in the tree, so that a
# renamed or removed name cannot stay behind in README.md, CONTRIBUTING.md or docs/*.md.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/check-docs.sh [--root DIR] [--allow-list FILE] [DOCUMENT...]

Checks every `code span` of the documents (default: README.md, CONTRIBUTING.md and docs/*.md
of DIR, this checkout unless given):
  - C-prefixed classes (CName), members (m_name), constants (kName), calls (Name(...)) and each
    part of a qualified name (A::B) must occur in a tracked file that is not a document, and in
    A::B, B must be written as A::B there or occur in A's own files (A.h, A.cpp);
  - paths with a '/', and file names after a class (CName.h), must name a tracked file or
    folder, from the top or from any folder; the extension may be left out, and <placeholder>,
    ... and * stand for any part of one name.
In code blocks every scripts/... path must be tracked, and in both every `--preset NAME` must
be a preset of CMakePresets.json (a NAME in capitals is a placeholder). Names that are not
Markhaul's (the system's, Qt's, the test and fuzzing libraries', build outputs) are listed in
the allow-list, by default scripts/docs-allowlist.txt. Exit status 0 when all are found, 1 when not, 2 on a usage error.
EOF
}

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
allow_list=$here/docs-allowlist.txt
docs=()
while (($#)); do
  case "$1" in
  --root)
    root=$(cd "$2" && pwd)
    shift 2
    ;;
  --allow-list)
    allow_list=$2
    shift 2
    ;;
  -h | --help)
    usage
    exit 0
    ;;
  -*)
    echo "check-docs.sh: unknown option '$1' (try --help)" >&2
    exit 2
    ;;
  *)
    docs+=("$1")
    shift
    ;;
  esac
done
if ((${#docs[@]} == 0)); then
  for doc in "$root/README.md" "$root/CONTRIBUTING.md" "$root"/docs/*.md; do
    [ -f "$doc" ] && docs+=("$doc")
  done
fi

# The check's own files name stale names on purpose, so they are no evidence of a name.
git -C "$root" ls-files -z |
  MARKHAUL_DOCS_ROOT=$root perl -e '
use strict;
use warnings;

my ($allowFile, @docs) = @ARGV;
my $root = $ENV{MARKHAUL_DOCS_ROOT};
binmode(STDOUT, ":encoding(UTF-8)");
binmode(STDERR, ":encoding(UTF-8)");

# Tracked paths, and the words of every tracked text file that is not a document.
my (@paths, %words, %qualified, %inFile);
my @tracked = do { local $/ = "\0"; map { chomp; $_ } <STDIN> };
for my $path (@tracked) {
    push @paths, $path;
    next if $path =~ m{\.md$|^fuzz/corpus/|^scripts/check-docs\.sh$|^scripts/docs-allowlist\.txt$|^tests/docs/};
    my $file = "$root/$path";
    next unless -f $file && !-B _;
    open(my $in, "<", $file) or next;
    local $/;
    my $text = <$in>;
    $words{$_} = 1 for $text =~ /[A-Za-z_][A-Za-z0-9_]*/g;
    # A::B as written, and the words of the files named after a class (CName.h, CName.cpp).
    while ($text =~ /\b([A-Za-z_][A-Za-z0-9_]*)(?=((?:::~?[A-Za-z_][A-Za-z0-9_]*)+))/g) {
        my @parts = ($1, grep { $_ ne "" } split /::~?/, $2);
        $qualified{"$parts[$_]::$parts[$_ + 1]"} = 1 for 0 .. $#parts - 1;
    }
    (my $stem = $path) =~ s{^.*/|\..*$}{}g;
    $inFile{$stem}{$_} = 1 for $text =~ /[A-Za-z_][A-Za-z0-9_]*/g;
}
my $pathText = join("\n", @paths) . "\n";

sub globRegex { # a glob of the allow-list or a documented path: * and <...> stand for any part of a name
    my ($glob) = @_;
    my $re = "";
    for my $piece (split /(\*\*|\*|<[^<>]*>|\x{2026}|\.\.\.)/, $glob) {
        if ($piece eq "**") { $re .= ".*" }
        elsif ($piece eq "*" || $piece =~ /^<.*>$/ || $piece eq "\x{2026}" || $piece eq "...") { $re .= "[^/\n]*" }
        else { $re .= quotemeta $piece }
    }
    return $re;
}

my @allowed;
open(my $allow, "<", $allowFile) or die "check-docs.sh: cannot read $allowFile: $!\n";
while (<$allow>) {
    s/#.*//;
    s/^\s+|\s+$//g;
    next if $_ eq "";
    my $re = globRegex($_);
    push @allowed, qr/^$re$/;
}
close $allow;
sub allowed { my ($name) = @_; return scalar grep { $name =~ $_ } @allowed; }

my $presets = "";
if (open(my $in, "<", "$root/CMakePresets.json")) { local $/; $presets = <$in>; }

my ($checked, @stale) = (0);
sub stale { push @stale, "$_[0]:$_[1]: `$_[2]` $_[3]" }

sub checkName {
    my ($doc, $line, $name) = @_;
    $checked++;
    stale($doc, $line, $name, "occurs in no tracked file") unless $words{$name} || allowed($name);
}

sub checkPath {
    my ($doc, $line, $path) = @_;
    $checked++;
    return if allowed($path);
    (my $bare = $path) =~ s{/+$}{};
    my $re = globRegex($bare);
    # A file with or without its extension, or a folder; relative to the root or to a folder.
    stale($doc, $line, $path, "is no tracked file or folder") unless $pathText =~ m{(?:^|/)$re(?:\.[^/\n]*)?(?:/|\n)}m;
}

sub checkPreset {
    my ($doc, $line, $preset) = @_;
    return if $preset =~ /^[A-Z_]+$/; # a placeholder such as NAME
    $checked++;
    stale($doc, $line, "--preset $preset", "names no preset of CMakePresets.json")
        unless $presets =~ /"name"\s*:\s*"\Q$preset\E"/;
}

sub isPath {
    my ($token) = @_;
    return 0 unless $token =~ m{/};
    return 0 if $token =~ m{://|^[/~\$\x{2026}]|^\.\.\.|=|^-|\\|^\d*[<>]};
    return $token =~ m{^[A-Za-z0-9_.<>*\x{2026}-][A-Za-z0-9_./<>*\x{2026}+-]*$};
}

sub checkSpan {
    my ($doc, $line, $span) = @_;
    my $rest = "";
    my $outside = $span =~ m{^[~/\$\x{2026}]|^\.\.\.|://}; # a path outside the tree, or an address
    for my $token (split /[\s,;()\[\]"\x27`|]+/, $span) {
        $token =~ s/[:.]+$//;
        # A path, or a file named after a class (CArticleStore.h), which must be in some folder.
        if (!$outside && (isPath($token) || $token =~ /^C[A-Z][a-z][A-Za-z0-9_]*\.[A-Za-z.]+$/)) {
            checkPath($doc, $line, $token);
        } else {
            $rest .= " $token";
        }
    }
    while ($span =~ /--preset[ =]([A-Za-z0-9_-]+)/g) { checkPreset($doc, $line, $1) }
    my %seen;
    # A::B: each part, and B as a member of A (written so somewhere, or in the files of A).
    while ($rest =~ /((?:[A-Za-z_][A-Za-z0-9_]*::)+~?[A-Za-z_][A-Za-z0-9_]*)/g) {
        my @parts = grep { $_ ne "" } split /::~?/, $1;
        $seen{$_}++ or checkName($doc, $line, $_) for @parts;
        for my $i (0 .. $#parts - 1) {
            my ($outer, $inner) = @parts[$i, $i + 1];
            next if !$words{$outer} || !$words{$inner} || allowed("${outer}::$inner");
            next if $qualified{"${outer}::$inner"} || $inFile{$outer}{$inner};
            stale($doc, $line, "${outer}::$inner", "is no member of $outer in the tree");
        }
    }
    $span =~ s{\S*/\S*|\bC[A-Z][a-z][A-Za-z0-9_]*\.[A-Za-z]\S*}{ }g; # checked as paths
    while ($span =~ /\b([A-Za-z_][A-Za-z0-9_]*)\(/g) { $seen{$1}++ or checkName($doc, $line, $1) }
    while ($span =~ /\b(C[A-Z][a-z][A-Za-z0-9_]*|m_[A-Za-z0-9_]+|k[A-Z][A-Za-z0-9_]*)\b/g) {
        $seen{$1}++ or checkName($doc, $line, $1);
    }
}

for my $doc (@docs) {
    open(my $in, "<:encoding(UTF-8)", $doc) or die "check-docs.sh: cannot read $doc: $!\n";
    (my $shown = $doc) =~ s{^\Q$root\E/}{};
    my $fenced = 0;
    while (my $text = <$in>) {
        if ($text =~ /^\s*```/) { $fenced = !$fenced; next; }
        if ($fenced) {
            while ($text =~ m{(?:^|[\s(])(scripts/[A-Za-z0-9_./-]*[A-Za-z0-9_])}g) { checkPath($shown, $., $1) }
            while ($text =~ /--preset[ =]([A-Za-z0-9_-]+)/g) { checkPreset($shown, $., $1) }
            next;
        }
        while ($text =~ /(`+)(.+?)\1/g) { checkSpan($shown, $., $2) }
    }
    close $in;
}

if (@stale) {
    print STDERR "Names in the documents that the tree does not have (rename them, or list names\n",
        "that belong to others in $allowFile):\n";
    print STDERR "  $_\n" for @stale;
    exit 1;
}
printf "%d code names in %d documents are in the tree\n", $checked, scalar @docs;
' "$allow_list" "${docs[@]}"
