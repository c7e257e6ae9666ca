// Constants shared by the whole game: the achievement ids in their fixed order
// (achievement number n, counted from 1, is entry n - 1) and the version string
// reported as the build.
#pragma once

#include <array>

constexpr int kAchievementCount = 12;

inline constexpr std::array<const char*, kAchievementCount> kAchievementIds = {"kHiddenPlace", "kLostInTheWoods",
    "kInCircles", "kPractice", "kMaverick", "kSomethingWentTerriblyWrong", "kCreationOfAForest", "kListenAndLearn",
    "kWalkDontRun", "kMakingFriends", "kTheOnlyWayOutIsToFinishTheGame", "kTheCartographer"};

inline constexpr const char* kVersionString = "1.0.0";
