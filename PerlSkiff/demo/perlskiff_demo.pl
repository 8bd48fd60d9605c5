#!/usr/bin/perl
# Demo step of PerlSkiff: loads the installed module as a script would (perl -I <prefix>/Lumarc/perl5)
# and prints what the integration answers.
use strict;
use warnings;

use PerlSkiff;

my $skiff = PerlSkiffc::new_PerlSkiff();
my $status = PerlSkiffc::PerlSkiff_SkiffLoadStatus($skiff);
printf "PerlSkiff: load status %d (%s)\n", $status,
  $status == $PerlSkiffc::PERLSKIFF_NOT_LOADED ? 'PERLSKIFF_NOT_LOADED' : 'unexpected';
printf "PerlSkiff: expected version %d, actual version %d\n",
  PerlSkiffc::PerlSkiff_SkiffExpectedVersion($skiff),
  PerlSkiffc::PerlSkiff_SkiffActualVersion($skiff);
printf "PerlSkiff: StartWork(7, 42) answers %s\n", PerlSkiffc::PerlSkiff_StartWork( $skiff, 7, 42 );
printf "PerlSkiff: IsLMActViewFieldReadOnly(7, 42) answers %d\n",
  PerlSkiffc::PerlSkiff_IsLMActViewFieldReadOnly( $skiff, 7, 42 );
my @answer = PerlSkiffc::PerlSkiff_SubmitCommitLMActivity( $skiff, 7, 42 );
printf "PerlSkiff: SubmitCommitLMActivity(7, 42) answers %d values\n", scalar @answer;
eval { PerlSkiffc::PerlSkiff_StartWork('not an object', 7, 42) };
print "PerlSkiff: a wrong argument croaks: $@";
PerlSkiffc::delete_PerlSkiff($skiff);
PerlSkiffc::delete_PerlSkiff($skiff);
print "PerlSkiff: object deleted (a second delete frees nothing)\n";
