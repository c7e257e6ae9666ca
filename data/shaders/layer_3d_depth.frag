// Shadow meshes write depth only.
#version 330 core

void main()
{
}
