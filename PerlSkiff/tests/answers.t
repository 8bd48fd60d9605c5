# What every sub of package PerlSkiffc answers for a real object: the integration is absent.
use strict;
use warnings;

use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;

use PerlSkiff;
use SkiffSubs qw(@STATUS_SUBS @COMMIT_SUBS @TEXT_SUBS @QUESTION_SUBS call_sub);

my $skiff = PerlSkiffc::new_PerlSkiff();
is( ref $skiff, 'PerlSkiff', 'new_PerlSkiff makes an object blessed into PerlSkiff' );
ok( $$skiff != 0, 'the object holds its address' );

for my $case (@STATUS_SUBS) {
    my ( $name, $answer ) = @$case;
    is_deeply( call_sub( $name, $skiff ), [$answer], "$name answers $answer" );
}
is( PerlSkiffc::PerlSkiff_SkiffLoadStatus($skiff),
    $PerlSkiffc::PERLSKIFF_NOT_LOADED, 'the load status is PERLSKIFF_NOT_LOADED' );

# Ids of every kind: the members ignore them, and none of them may change an answer.
my @ids = ( [ 0, 0 ], [ 1, 2 ], [ -7, 2**40 ], [ '17', '0 but true' ], [ 3.9, -0.5 ] );

for my $ids (@ids) {
    my $shown = join ',', @$ids;
    for my $name (@TEXT_SUBS) {
        my $answer = call_sub( $name, $skiff, @$ids );
        is_deeply( $answer, ['""'], "$name($shown) answers two double quotes" );
        is( length $answer->[0], 2, "$name($shown): the text has length 2" );
    }
    for my $name (@QUESTION_SUBS) {
        is_deeply( call_sub( $name, $skiff, @$ids ), [0], "$name($shown) answers 0" );
    }
    for my $name (@COMMIT_SUBS) {
        is_deeply( call_sub( $name, $skiff, @$ids ), [], "$name($shown) answers an empty list" );
    }
}

for my $name (@COMMIT_SUBS) {
    no strict 'refs';
    my $scalar = &{"PerlSkiffc::$name"}( $skiff, 1, 2 );
    ok( !defined $scalar, "$name in scalar context gives undef" );
}

# After all those commits, nothing has changed.
for my $case (@STATUS_SUBS) {
    my ( $name, $answer ) = @$case;
    is_deeply( call_sub( $name, $skiff ), [$answer], "$name still answers $answer" );
}

# Each answer is the caller's own copy of the fixed text.
my $text = PerlSkiffc::PerlSkiff_StartWork( $skiff, 1, 1 );
$text .= 'changed';
is( PerlSkiffc::PerlSkiff_StartWork( $skiff, 1, 1 ), '""', 'changing an answer changes no other' );

# The object interface of PerlSkiff.pm reaches the same subs.
my $object = PerlSkiff->new;
is( ref $object, 'PerlSkiff', 'PerlSkiff->new makes an object' );
is( $object->SkiffLoadStatus, 1, 'method SkiffLoadStatus' );
is( $object->GetContributors( 4, 5 ), '""', 'method GetContributors' );
is_deeply( [ $object->SubmitCommitLMProject( 4, 5 ) ], [], 'method SubmitCommitLMProject' );
is_deeply( [ $object->delete ], [], 'method delete' );

PerlSkiffc::delete_PerlSkiff($skiff);
done_testing();
