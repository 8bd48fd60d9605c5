# The subs of package PerlSkiffc as the test scripts walk them, and a check for croak texts.
package SkiffSubs;

use strict;
use warnings;

use Exporter 'import';
use Test::More;

our @EXPORT_OK =
  qw(@STATUS_SUBS @COMMIT_SUBS @TEXT_SUBS @QUESTION_SUBS @MEMBER_SUBS call_sub croaks_with);

# [sub name, answer]
our @STATUS_SUBS = (
    [ 'PerlSkiff_SkiffLoadStatus',      1 ],
    [ 'PerlSkiff_SkiffExpectedVersion', 0 ],
    [ 'PerlSkiff_SkiffActualVersion',   0 ],
);
our @COMMIT_SUBS = map { "PerlSkiff_$_" }
  qw(SubmitCommitLMActivity ModifyCommitLMActivity DeleteCommitLMActivity
  SubmitCommitLMProject ModifyCommitLMProject DeleteCommitLMProject);
our @TEXT_SUBS = map { "PerlSkiff_$_" }
  qw(StartWork RefreshLMActivityFromDPX RefreshLMProjectFromDPX GetContributors);
our @QUESTION_SUBS = map { "PerlSkiff_$_" }
  qw(IsLMActViewFieldReadOnly IsLMActStreamFieldReadOnly IsLMActProjectFieldReadOnly);

# Every member sub with the number of arguments it takes.
our @MEMBER_SUBS = (
    ( map { [ $_->[0], 1 ] } @STATUS_SUBS ),
    ( map { [ $_, 3 ] } @COMMIT_SUBS, @TEXT_SUBS, @QUESTION_SUBS ),
);

# Calls PerlSkiffc::<name> in list context and hands back what it answered. The arguments are
# passed on as the caller's own scalars (through @_), so a literal undef stays perl's undef.
sub call_sub {
    my $name = shift;
    no strict 'refs';
    my @answer = &{"PerlSkiffc::$name"}(@_);
    return \@answer;
}

# Passes when the code croaks with exactly `text` (perl adds where it happened).
sub croaks_with {
    my ( $code, $text, $test_name ) = @_;
    local $@;
    my $lived = eval { $code->(); 1 };
    my $error = $@;
    local $Test::Builder::Level = $Test::Builder::Level + 1;
    ok( !$lived, "$test_name croaks" )
      && like( $error, qr/\A\Q$text\E at \S+ line \d+\.\n\z/, "$test_name: croak text" );
}

1;
